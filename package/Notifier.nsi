; Notifier's setup: installs for the current user, without administrator rights, lists the
; program in the installed apps and can start it at log-on; its uninstaller removes exactly
; what it made. Built on Linux by scripts/setup-exe.sh, which passes:
;   VERSION   MAJOR.MINOR.PATCH
;   STAGE     the folder holding Notifier.exe, README.txt and LICENSE.txt as the zip has them
;   ICON      the program's icon (.ico)
;   OUTFILE   the setup to write
;   PICTURE   the side picture of the welcome and finish pages (a 164x314 bitmap)
; A run over an installed copy starts from that copy's choices; the switches of a run (which
; also preset the components page) come after them: /AUTOSTART=0|1 (start at log-on),
; /SHORTCUT=0|1 (Start menu shortcut), with NSIS's own /S (silent) and /D=FOLDER (last, unquoted).

Unicode true
; A 32-bit setup for the 32-bit release; NSIS's stock stubs run on Windows XP and later.
RequestExecutionLevel user
ManifestSupportedOS all
SetCompressor /SOLID lzma
; No file times in the setup: the same inputs give the same bytes.
SetDateSave off
; Its pages are laid out in dialog units, which follow the font's size: on a scaled screen they
; are drawn sharp at their size rather than stretched by Windows.
ManifestDPIAware true
; A file that cannot be written fails the run: a silent run would otherwise skip it and succeed.
AllowSkipFiles off
; A signed release: scripts/setup-exe.sh passes the commands that sign (or, for a rebuild that
; checks a release, attach the published signature to) the uninstaller before it is packed and
; the setup once written. An unsigned setup has neither step.
!ifdef UNINSTALLER_STEP
  !uninstfinalize '${UNINSTALLER_STEP}' = 0
!endif
!ifdef SETUP_STEP
  !finalize '${SETUP_STEP}' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define PRODUCT "Notifier"
!define PUBLISHER "The Notifier authors"
!define EXE "Notifier.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where Windows 8 and later keep Task Manager's "Disable" of a Run value, under its name.
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The class of the program's main window, through which a running copy is found and closed.
!define MAIN_WINDOW_CLASS "TForm1"
; How long a running copy gets to close after WM_CLOSE, in milliseconds.
!define CLOSE_WAIT 5000

; Win32 values the System plug-in calls need.
!define PROCESS_QUERY_INFORMATION 0x0400
!define PROCESS_VM_READ 0x0010
!define SYNCHRONIZE 0x00100000
!define GENERIC_WRITE 0x40000000
!define OPEN_EXISTING 3
!define HKEY_CURRENT_USER 0x80000001
!define KEY_QUERY_VALUE 0x0001
!define CLSCTX_INPROC_SERVER 1
!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPersistFile "{0000010B-0000-0000-C000-000000000046}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade offers the folder of the installed copy.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_COMPONENTSPAGE_TEXT_DESCRIPTION_INFO "${PRODUCT} is required; the other two are up to you."

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Run ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "MIT licence"
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "${PRODUCT}-${VERSION}-setup.exe"

; ---- shared by the setup and the uninstaller (whose functions need the "un." prefix) --------

; Set once a running copy has been closed: a silent run starts the new one when it is done.
Var ClosedCopies

!macro SHARED_FUNCTIONS un
; Closes every copy of the program started from $INSTDIR as a user would: WM_CLOSE to its main
; window, then a wait for the process to end. Copies started from elsewhere are left alone;
; several may run, so each window's process image is compared with the installed exe.
Function ${un}CloseRunningCopies
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 "$INSTDIR\${EXE}"
  System::Call 'kernel32::GetLongPathNameW(w r4, w .r4, i ${NSIS_MAX_STRLEN})'
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, w "${MAIN_WINDOW_CLASS}", p 0) p .r0'
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    StrCpy $1 0
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_INFORMATION}|${PROCESS_VM_READ}|${SYNCHRONIZE}, i 0, i r1) p .r2'
    ${If} $2 <> 0
      ; The process's image: QueryFullProcessImageNameW from Vista on (Wine's psapi cannot
      ; read another 32-bit process's modules under emulation), psapi's GetModuleFileNameExW
      ; on XP, which lacks the former; there the plug-in's "error" goes to $5, not the stack.
      StrCpy $3 ""
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r5'
      ${If} $3 == ""
        System::Call 'psapi::GetModuleFileNameExW(p r2, p 0, w .r3, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
      System::Call 'kernel32::GetLongPathNameW(w r3, w .r3, i ${NSIS_MAX_STRLEN})'
      ${If} $3 == $4  ; case-insensitive, as Windows paths are
        DetailPrint "Closing ${PRODUCT} (process $1)"
        System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
        System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT}) i .r3'
        ; Its window is gone with it: look again from the start. One that did not end keeps
        ; its window, and the search goes on after it.
        ${If} $3 = 0
          StrCpy $0 0
          StrCpy $ClosedCopies 1
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
  ${Loop}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Aborts, before anything is changed, while the installed exe is still in use (a copy that did
; not close, or anything holding the file open): replacing or removing only some of the files
; would leave a broken program. Interactive runs may retry; silent ones fail.
Function ${un}RequireExeFree
  Push $0
  ${DoWhile} ${FileExists} "$INSTDIR\${EXE}"
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${EXE}", i ${GENERIC_WRITE}, i 0, p 0, i ${OPEN_EXISTING}, i 0, p 0) p .r0'
    ${If} $0 <> -1
      System::Call 'kernel32::CloseHandle(p r0)'
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "${PRODUCT} in $INSTDIR is still running or in use, and could not be closed.$\r$\n$\r$\nClose it, then click Retry. Cancel leaves the installed copy as it is." /SD IDCANCEL IDRETRY retry
    DetailPrint "$INSTDIR\${EXE} is in use: nothing was changed"
    Abort "${PRODUCT} is in use: nothing was changed."
    retry:
    Call ${un}CloseRunningCopies
  ${Loop}
  Pop $0
FunctionEnd

; Whether the Start menu shortcut exists and starts the exe on the stack: 1 or 0 on the stack.
; Read through the shell's own link object, as the target may be stored in several forms.
Function ${un}ShortcutStarts
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $4 0
  ${If} ${FileExists} "${SHORTCUT}"
    System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i ${CLSCTX_INPROC_SERVER}, g "${IID_IShellLinkW}", *p .r1) i .r3'
    ${If} $3 = 0
      ; IShellLinkW: 0 QueryInterface, 2 Release, 3 GetPath; IPersistFile: 5 Load.
      System::Call '$1->0(g "${IID_IPersistFile}", *p .r2) i .r3'
      ${If} $3 = 0
        System::Call '$2->5(w "${SHORTCUT}", i 0) i .r3'
        ${If} $3 = 0
          StrCpy $3 ""
          System::Call '$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0)'
          ; Both in their long forms, where they can be read (the exe may be gone).
          System::Call 'kernel32::GetLongPathNameW(w r3, w .r5, i ${NSIS_MAX_STRLEN}) i .r6'
          ${If} $6 <> 0
            StrCpy $3 $5
          ${EndIf}
          System::Call 'kernel32::GetLongPathNameW(w r0, w .r5, i ${NSIS_MAX_STRLEN}) i .r6'
          ${If} $6 <> 0
            StrCpy $0 $5
          ${EndIf}
          ${If} $3 != ""
          ${AndIf} $3 == $0  ; case-insensitive, as Windows paths are
            StrCpy $4 1
          ${EndIf}
        ${EndIf}
        System::Call '$2->2()'
      ${EndIf}
      System::Call '$1->2()'
    ${EndIf}
  ${EndIf}
  StrCpy $0 $4
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; ---- the setup -------------------------------------------------------------------------------

; The installed copy's folder, from its installed-apps entry; empty without one.
Var InstalledDir
; What the installed copy had: "on", "off", "disabled" (a Run value Task Manager disabled), or
; empty without an installed copy.
Var AutostartWas
Var ShortcutWas
; The switch's value, empty without it.
Var AutostartSwitch
Var ShortcutSwitch

; Stops the run: an interactive one says why; nothing further is written.
!macro FAIL message
  DetailPrint "${message}"
  MessageBox MB_ICONSTOP "${message}" /SD IDOK
  SetErrorLevel 2
  Abort "${message}"
!macroend

; Switches: /AUTOSTART= and /SHORTCUT= take 0 or 1 and preset their component.
!macro SWITCH name section var
  ClearErrors
  ${GetOptions} $R0 "/${name}=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "1"
      !insertmacro SelectSection ${section}
    ${ElseIf} $R1 == "0"
      !insertmacro UnselectSection ${section}
    ${Else}
      MessageBox MB_ICONSTOP "Unknown value for /${name}: '$R1' (use /${name}=0 or /${name}=1)." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy ${var} $R1
  ${EndIf}
!macroend

; Whether Task Manager's "Disable" holds for the Run value: 1 or 0 on the stack. The value is
; binary; its first byte is odd while disabled (02 enabled, 03 disabled).
Function LogonDisabled
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  System::Call 'advapi32::RegOpenKeyExW(p ${HKEY_CURRENT_USER}, w "${APPROVED_KEY}", i 0, i ${KEY_QUERY_VALUE}, *p .r1) i .r0'
  ${If} $0 = 0
    System::Alloc 64
    Pop $2
    System::Call 'advapi32::RegQueryValueExW(p r1, w "${PRODUCT}", p 0, p 0, p r2, *i 64) i .r0'
    ${If} $0 = 0
      System::Call '*$2(&i1 .r3)'
      IntOp $4 $3 & 1
    ${EndIf}
    System::Free $2
    System::Call 'advapi32::RegCloseKey(p r1)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    !insertmacro FAIL "Cannot make the folder $INSTDIR: nothing was installed."
  ${EndIf}
  SetOutPath "$INSTDIR"

  ; A copy installed in another folder goes first, through its own uninstaller run in place (it
  ; cannot delete itself there), so that only one copy is listed, started and linked. Its
  ; running copies are closed here, so that the new one is started after a silent run.
  ${If} $InstalledDir != ""
    StrCpy $0 $InstalledDir
    StrCpy $1 $INSTDIR
    System::Call 'kernel32::GetLongPathNameW(w r0, w .r0, i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::GetLongPathNameW(w r1, w .r1, i ${NSIS_MAX_STRLEN})'
    ${If} $0 != $1
    ${AndIf} ${FileExists} "$InstalledDir\${UNINSTALLER}"
      StrCpy $INSTDIR $InstalledDir
      Call CloseRunningCopies
      StrCpy $INSTDIR $1
      DetailPrint "Removing ${PRODUCT} from $InstalledDir"
      ClearErrors
      ExecWait '"$InstalledDir\${UNINSTALLER}" /S _?=$InstalledDir' $2
      ${If} ${Errors}
      ${OrIf} $2 <> 0
        RMDir "$INSTDIR"
        !insertmacro FAIL "Cannot remove ${PRODUCT} from $InstalledDir: nothing was installed."
      ${EndIf}
      Delete "$InstalledDir\${UNINSTALLER}"
      RMDir "$InstalledDir"
    ${EndIf}
  ${EndIf}

  Call CloseRunningCopies
  Call RequireExeFree
  ClearErrors
  File "${STAGE}/${EXE}"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  ${If} ${Errors}
    !insertmacro FAIL "Cannot write the files of ${PRODUCT} into $INSTDIR."
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro FAIL "Cannot write $INSTDIR\${UNINSTALLER}."
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the installed files take, in KiB: the folder may hold files of the user's too.
  StrCpy $1 0
  !macro ADD_SIZE file
    FileOpen $0 "$INSTDIR\${file}" r
    FileSeek $0 0 END $2
    FileClose $0
    IntOp $1 $1 + $2
  !macroend
  !insertmacro ADD_SIZE "${EXE}"
  !insertmacro ADD_SIZE "README.txt"
  !insertmacro ADD_SIZE "LICENSE.txt"
  !insertmacro ADD_SIZE "${UNINSTALLER}"
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Section "Start menu shortcut" SecShortcut
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}"
SectionEnd

Section "Start at log-on" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
  ; Chosen now, by the switch or on the page (it was not on before): that undoes an earlier
  ; "Disable" in Task Manager, which Windows would otherwise still apply.
  ${If} $AutostartWas != "on"
  ${OrIf} $AutostartSwitch == "1"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
SectionEnd

; What is now left out goes, while it is this copy's. A Run value the user disabled in Task
; Manager stays unless this run turns log-on start off: Task Manager lists it to enable again.
Section "-Choices"
  ${IfNot} ${SectionIsSelected} ${SecShortcut}
    Push "$INSTDIR\${EXE}"
    Call ShortcutStarts
    Pop $0
    ${If} $0 = 1
      Delete "${SHORTCUT}"
    ${EndIf}
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
  ${AndIfNot} $AutostartWas == "disabled"
  ${OrIf} $AutostartSwitch == "0"
    ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} $0 == '"$INSTDIR\${EXE}"'
      DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
  ${EndIf}
SectionEnd

; A silent update closed the program: it was running, so it runs again, now the new one.
Section "-Restart"
  ${If} ${Silent}
  ${AndIf} $ClosedCopies == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, its read-me and its uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecShortcut} "Starts ${PRODUCT} from the Start menu."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Starts ${PRODUCT} each time you log on to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; NSIS reads /D= only unquoted and last: a quoted one would be dropped without a word and the
; setup would install into the default folder. The raw command line still holds it.
Function RefuseQuotedFolder
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $2 $0
  StrCpy $1 1
  ${DoWhile} $1 < $2
    StrCpy $3 $0 3 $1
    ${If} $3 S== "/D="
      IntOp $4 $1 - 1
      StrCpy $5 $0 1 $4
      IntOp $4 $1 + 3
      StrCpy $6 $0 1 $4
      ${If} $5 == '"'
      ${OrIf} $6 == '"'
        MessageBox MB_ICONSTOP 'A quoted /D= is not read. Give the folder unquoted, as the last switch: /D=C:\My Tools\${PRODUCT}' /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

; Over an installed copy the run starts from its choices: log-on start while its Run value names
; it and Task Manager has not disabled that, the shortcut while it starts it. The switches follow.
Function .onInit
  Call RefuseQuotedFolder
  ReadRegStr $InstalledDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $InstalledDir != ""
  ${AndIf} ${FileExists} "$InstalledDir\${EXE}"
    ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} $0 == '"$InstalledDir\${EXE}"'
      Call LogonDisabled
      Pop $0
      ${If} $0 = 1
        StrCpy $AutostartWas "disabled"
      ${Else}
        StrCpy $AutostartWas "on"
      ${EndIf}
    ${Else}
      StrCpy $AutostartWas "off"
    ${EndIf}
    ${If} $AutostartWas != "on"
      !insertmacro UnselectSection ${SecAutostart}
    ${EndIf}
    Push "$InstalledDir\${EXE}"
    Call ShortcutStarts
    Pop $0
    ${If} $0 = 1
      StrCpy $ShortcutWas "on"
    ${Else}
      StrCpy $ShortcutWas "off"
      !insertmacro UnselectSection ${SecShortcut}
    ${EndIf}
  ${Else}
    StrCpy $InstalledDir ""
  ${EndIf}
  ${GetParameters} $R0
  !insertmacro SWITCH AUTOSTART ${SecAutostart} $AutostartSwitch
  !insertmacro SWITCH SHORTCUT ${SecShortcut} $ShortcutSwitch
FunctionEnd

; ---- the uninstaller -------------------------------------------------------------------------

Section "Uninstall"
  Call un.CloseRunningCopies
  Call un.RequireExeFree
  ; Read while the shortcut's target still exists.
  Push "$INSTDIR\${EXE}"
  Call un.ShortcutStarts
  Pop $R9
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: a file the user put there keeps its folder.
  RMDir "$INSTDIR"
  ; The shortcut, the log-on entry (with Task Manager's "Disable" of it) and the installed-apps
  ; entry only while they are this copy's: another install may have taken them over since.
  ${If} $R9 = 1
    Delete "${SHORTCUT}"
  ${EndIf}
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\${EXE}"'
  ${OrIf} $0 == ""
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
