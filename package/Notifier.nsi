; Notifier's setup: installs for the current user, without administrator rights, lists the
; program in the installed apps and can start it at log-on; its uninstaller removes exactly
; what it made. Built on Linux by scripts/setup-exe.sh, which passes:
;   VERSION   MAJOR.MINOR.PATCH
;   STAGE     the folder holding Notifier.exe, README.txt and LICENSE.txt as the zip has them
;   ICON      the program's icon (.ico)
;   OUTFILE   the setup to write
;   PICTURE   the side picture of the welcome and finish pages (a 164x314 bitmap)
;   UNINSTALLER_KB       the uninstaller's size in KiB, from a first build given
;   UNINSTALLER_SIZE_TO  a file to write the uninstaller's size into, in bytes
; A run over an installed copy starts from that copy's choices; the switches of a run (which
; also preset the components page) come after them: /AUTOSTART=0|1 (start at log-on),
; /SHORTCUT=0|1 (Start menu shortcut), with NSIS's own /S (silent) and /D=FOLDER (last, unquoted).
; Exit statuses, the setup's and the uninstaller's alike: 0 done, 1 cancelled by the user, 2 any
; other failure (NSIS's own for an Abort), 3 a bad switch, 4 the program in use and not closed,
; 5 the folder cannot be written; with 3, 4 and 5 nothing was changed.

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

!ifdef UNINSTALLER_SIZE_TO
  !uninstfinalize 'stat -c %s "%1" >"${UNINSTALLER_SIZE_TO}"'
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include Sections.nsh

!define PRODUCT "Notifier"
!define PUBLISHER "The Notifier authors"
; The installed-apps key's name, which package managers take as the product code.
!define PRODUCT_CODE "${PRODUCT}"
!define EXE "Notifier.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_CODE}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where Windows 8 and later keep Task Manager's "Disable" of a Run value, under its name.
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The class of the program's main window, through which a running copy is found and closed.
!define MAIN_WINDOW_CLASS "TForm1"
; How long a running copy gets to close after WM_CLOSE, in milliseconds.
!define CLOSE_WAIT 5000
!include "ExitStatuses.nsh"

; Win32 values the System plug-in calls need.
!define PROCESS_QUERY_INFORMATION 0x0400
!define PROCESS_VM_READ 0x0010
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define SYNCHRONIZE 0x00100000
!define GENERIC_WRITE 0x40000000
!define OPEN_EXISTING 3
!define CREATE_NO_WINDOW 0x08000000
!define HKEY_CURRENT_USER 0x80000001
!define KEY_QUERY_VALUE 0x0001
!define TOKEN_QUERY 0x0008
!define TokenElevation 20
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

!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT} ${VERSION} for you alone, without administrator rights. A ${PRODUCT} running from its install folder is closed first.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; Started as a silent upgrade starts it: never with administrator rights the user did not give it.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunFromFinishPage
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

; The exe of the last copy closed, empty while none was: a silent run starts the new one when it
; is done, and a failed run starts that one again.
Var ClosedExe
; The folder of the uninstaller's running image, which Windows does not delete while it runs
; (nor rename: NSIS holds it open to read its data): the install folder when run in place (_?=),
; else the folder in %TEMP% of NSIS's stub's copy. A cmd.exe, which needs nothing of ours,
; deletes the image and its folder once the uninstaller has ended.
Var ImageFolder
; The highest folder a setup made for this copy, read before its entry goes.
Var MadeAbove
; Whether the copies closed ran with an elevated token: "1", "0" when one did not, empty while
; none was closed or it could not be read.
Var ClosedElevation

!macro SHARED_FUNCTIONS un
; Closes every copy of the program started from $INSTDIR as a user would: WM_CLOSE to its main
; window, then a wait for the process to end. Copies started from elsewhere are left alone;
; several may run, so each window's process image is compared with the installed exe. A window
; whose image cannot be read is never taken for ours.
Function ${un}CloseRunningCopies
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 "$INSTDIR\${EXE}"
  ; Where the exe is not there (yet), its name as given is all there is to compare.
  System::Call 'kernel32::GetLongPathNameW(w r4, w .r5, i ${NSIS_MAX_STRLEN}) i .r3'
  ${If} $3 <> 0
    StrCpy $4 $5
  ${EndIf}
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
      ; A program whose file was deleted keeps the name it was started with.
      System::Call 'kernel32::GetLongPathNameW(w r3, w .r5, i ${NSIS_MAX_STRLEN}) i .r5'
      ${If} $5 <> 0
        System::Call 'kernel32::GetLongPathNameW(w r3, w .r3, i ${NSIS_MAX_STRLEN})'
      ${EndIf}
      ${If} $3 != ""
      ${AndIf} $3 == $4  ; case-insensitive, as Windows paths are
        DetailPrint "Closing ${PRODUCT} (process $1)"
        Push $2
        Call ${un}Elevated
        Pop $5
        ${If} $5 == "0"
          StrCpy $ClosedElevation 0
        ${ElseIf} $5 == "1"
        ${AndIf} $ClosedElevation == ""
          StrCpy $ClosedElevation 1
        ${EndIf}
        System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
        System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT}) i .r3'
        ; Its window is gone with it: look again from the start. One that did not end keeps
        ; its window, and the search goes on after it.
        ${If} $3 = 0
          StrCpy $0 0
          StrCpy $ClosedExe "$INSTDIR\${EXE}"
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

; Starts the copy that this run closed again, after a failure: it runs as before.
Function ${un}RestartClosed
  ${If} $ClosedExe != ""
  ${AndIf} ${FileExists} $ClosedExe
    Push $ClosedExe
    Call ${un}StartProgram
  ${EndIf}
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
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "${PRODUCT} in $INSTDIR is still running or in use, and could not be closed.$\r$\n$\r$\nClose it, then click Retry. Cancel changes nothing." /SD IDCANCEL IDRETRY retry
    DetailPrint "$INSTDIR\${EXE} is in use: nothing was changed"
    Call ${un}RestartClosed
    SetErrorLevel ${EXIT_IN_USE}
    Abort "${PRODUCT} is in use: nothing was changed."
    retry:
    Call ${un}CloseRunningCopies
  ${Loop}
  Pop $0
FunctionEnd

; Whether the process on the stack (a handle) runs with an elevated token: 1, 0, or empty when
; that cannot be read (Windows before Vista has no elevation).
Function ${un}Elevated
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  System::Call 'advapi32::OpenProcessToken(p r0, i ${TOKEN_QUERY}, *p .r1) i .r2'
  ${If} $2 <> 0
    System::Call 'advapi32::GetTokenInformation(p r1, i ${TokenElevation}, *i .r3, i 4, *i .r2) i .r2'
    ${If} $2 = 0
      StrCpy $3 ""
    ${ElseIf} $3 <> 0
      StrCpy $3 1
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Starts the exe on the stack, unless this run has administrator rights that the program would
; not otherwise have (a silent upgrade from an administrator's shell): then the log says so and
; it is not started. The rights it had are those of the copies closed, or else the desktop
; shell's, which every program the user starts gets.
Function ${un}StartProgram
  Exch $0
  Push $1
  Push $2
  Push $3
  Push -1
  Call ${un}Elevated
  Pop $1
  ${If} $1 == "1"
    StrCpy $1 $ClosedElevation
    ${If} $1 == ""
      System::Call 'user32::GetShellWindow() p .r2'
      ; Wine has no shell window: the process that draws its desktop stands for the shell.
      ${If} $2 = 0
        System::Call 'user32::GetDesktopWindow() p .r2'
      ${EndIf}
      StrCpy $3 0
      System::Call 'user32::GetWindowThreadProcessId(p r2, *i .r3)'
      System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r3) p .r2'
      ${If} $2 <> 0
        Push $2
        Call ${un}Elevated
        Pop $1
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
    ${EndIf}
  ${Else}
    StrCpy $1 1
  ${EndIf}
  ${If} $1 == "1"
    DetailPrint "Starting $0"
    Exec '"$0"'
  ${Else}
    DetailPrint "Not starting $0: this run has administrator rights that ${PRODUCT} did not have"
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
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

; The folder above the one on the stack, empty above a drive's root.
Function ${un}Parent
  Exch $0
  Push $1
  Push $2
  StrLen $1 $0
  ${Do}
    IntOp $1 $1 - 1
    ${If} $1 <= 0
      StrCpy $1 0
      ${Break}
    ${EndIf}
    StrCpy $2 $0 1 $1
  ${LoopUntil} $2 == "\"
  StrCpy $0 $0 $1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Removes $INSTDIR and its parents up to the folder on the stack, the highest a setup made for
; it, each only while empty; nothing above a folder that stays, nor when the folder on the stack
; is not $INSTDIR or one of its parents.
Function ${un}RemoveMadeFolders
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 $INSTDIR
  StrLen $2 $0
  ${DoWhile} $0 != ""
    StrCpy $3 $1 $2
    ${If} $3 != $0
      ${Break}
    ${EndIf}
    StrCpy $3 $1 1 $2
    ${If} $3 != ""
    ${AndIf} $3 != "\"
      ${Break}
    ${EndIf}
    RMDir $1
    ${If} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    Push $1
    Call ${un}Parent
    Pop $1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; ---- the setup -------------------------------------------------------------------------------

; The installed copy's folder, from its installed-apps entry; empty without one.
Var InstalledDir
; 1 when this run installs into another folder than the installed copy's, which then goes.
Var Moving
; The highest folder this run makes for $INSTDIR, empty when $INSTDIR exists.
Var MadeFolder
; What the installed copy had: "on", "off", "disabled" (a Run value Task Manager disabled), or
; empty without an installed copy.
Var AutostartWas
; The switches' values, empty without them.
Var AutostartSwitch
Var ShortcutSwitch

; Stops the run: an interactive one says why; a copy it closed runs again, and folders it made
; go while empty.
!macro FAIL status message
  DetailPrint "${message}"
  MessageBox MB_ICONSTOP "${message}" /SD IDOK
  Push $MadeFolder
  Call RemoveMadeFolders
  Call RestartClosed
  SetErrorLevel ${status}
  Abort "${message}"
!macroend

; A bad command line stops the setup before anything is changed.
!macro BAD_SWITCH message
  MessageBox MB_ICONSTOP "${message}$\r$\n$\r$\nSwitches: /S, /AUTOSTART=0|1, /SHORTCUT=0|1, and last /D=FOLDER, a full path without quotes." /SD IDOK
  SetErrorLevel ${EXIT_BAD_SWITCH}
  Quit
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
  ; The components page counts what is packed; the uninstaller is written.
  AddSize ${UNINSTALLER_KB}
  ; Whatever can fail is checked before either copy is touched: the folder can be written and
  ; its exe is free, and on a move the old copy's exe is free for its uninstaller too.
  StrCpy $MadeFolder ""
  StrCpy $0 $INSTDIR
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $MadeFolder $0
    Push $0
    Call Parent
    Pop $0
  ${LoopUntil} $0 == ""
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot make the folder $INSTDIR: nothing was changed."
  ${EndIf}
  ; A folder may exist and still refuse new files.
  ClearErrors
  FileOpen $0 "$INSTDIR\~${PRODUCT}-setup.tmp" w
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot write into the folder $INSTDIR: nothing was changed."
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\~${PRODUCT}-setup.tmp"
  SetOutPath "$INSTDIR"

  StrCpy $Moving 0
  ${If} $InstalledDir != ""
    StrCpy $0 $InstalledDir
    StrCpy $1 $INSTDIR
    System::Call 'kernel32::GetLongPathNameW(w r0, w .r0, i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::GetLongPathNameW(w r1, w .r1, i ${NSIS_MAX_STRLEN})'
    ${If} $0 != $1
    ${AndIf} ${FileExists} "$InstalledDir\${UNINSTALLER}"
      StrCpy $Moving 1
    ${EndIf}
  ${EndIf}
  Call CloseRunningCopies
  Call RequireExeFree
  ${If} $Moving = 1
    StrCpy $1 $INSTDIR
    StrCpy $INSTDIR $InstalledDir
    Call CloseRunningCopies
    Call RequireExeFree
    StrCpy $INSTDIR $1
  ${EndIf}

  ; The new copy is written whole before an old one elsewhere goes (section -RemoveMoved).
  ClearErrors
  File "${STAGE}/${EXE}"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_FAILED} "Cannot write the files of ${PRODUCT} into $INSTDIR."
  ${EndIf}
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_FAILED} "Cannot write $INSTDIR\${UNINSTALLER}."
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
!ifdef PROJECT_URL
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${PROJECT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${PROJECT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLUpdateInfo" "${PROJECT_URL}"
!endif
  ; With _?= the uninstaller runs where it is and its exit status is the uninstall's; without it,
  ; NSIS's stub hands over to a copy in %TEMP% and ends with 0 before anything is done.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; For the uninstaller, which removes the folders made for this copy while they are empty; an
  ; upgrade in place keeps what the first install made.
  ${If} $MadeFolder != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolder" $MadeFolder
  ${ElseIf} $Moving = 1
    DeleteRegValue HKCU "${UNINSTALL_KEY}" "MadeFolder"
  ${EndIf}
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
  ${If} $AutostartWas == "disabled"
  ${AndIfNot} ${SectionIsSelected} ${SecAutostart}
  ${AndIf} $AutostartSwitch != "0"
    ; The disabled value follows a move, its Disable with it (the old uninstaller leaves both,
    ; as they no longer name its copy).
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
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

; A copy installed in another folder goes last, through its own uninstaller run in place (it
; cannot delete itself there), which removes only what is still its own: the new copy has
; taken over the entry, the log-on value and the shortcut.
Section "-RemoveMoved"
  ${If} $Moving = 1
    DetailPrint "Removing ${PRODUCT} from $InstalledDir"
    ClearErrors
    ExecWait '"$InstalledDir\${UNINSTALLER}" /S _?=$InstalledDir' $2
    ${If} ${Errors}
    ${OrIf} $2 <> 0
      !insertmacro FAIL ${EXIT_FAILED} "${PRODUCT} is installed in $INSTDIR, but its earlier copy in $InstalledDir could not be removed."
    ${EndIf}
    Delete "$InstalledDir\${UNINSTALLER}"
    RMDir "$InstalledDir"
  ${EndIf}
SectionEnd

; A silent update closed the program: it was running, so it runs again, now the new one.
Section "-Restart"
  ${If} ${Silent}
  ${AndIf} $ClosedExe != ""
    Push "$INSTDIR\${EXE}"
    Call StartProgram
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, its read-me and its uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecShortcut} "Starts ${PRODUCT} from the Start menu."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Starts ${PRODUCT} each time you log on to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function RunFromFinishPage
  Push "$INSTDIR\${EXE}"
  Call StartProgram
FunctionEnd

; The folder of /D= as the user meant it, from $R1: a full path (a drive's or a share's), with
; backslashes, and no switch after it (NSIS would take that into the folder's name).
Function ReadFolder
  StrCpy $2 $R1 1
  StrCpy $3 $R1 1 -1
  ${If} $2 == '"'
  ${OrIf} $3 == '"'
    !insertmacro BAD_SWITCH 'A quoted /D= is not read. Give the folder unquoted, as the last switch: /D=C:\My Tools\${PRODUCT}'
  ${EndIf}
  StrLen $4 $R1
  StrCpy $5 0
  ${DoWhile} $5 < $4
    StrCpy $2 $R1 1 $5
    ${If} $2 == "/"
      IntOp $6 $5 - 1
      StrCpy $3 $R1 1 $6
      ${If} $3 == " "
        !insertmacro BAD_SWITCH "/D= must be the last switch: '$R1' holds another."
      ${EndIf}
      !insertmacro BAD_SWITCH "/D= takes backslashes: '$R1'."
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
  StrCpy $2 $R1 2 1
  StrCpy $3 $R1 2
  ${If} $2 != ":\"
  ${AndIf} $3 != "\\"
    !insertmacro BAD_SWITCH "/D= takes a full path, such as C:\Tools\${PRODUCT}: '$R1'."
  ${EndIf}
  StrCpy $INSTDIR $R1
FunctionEnd

; The command line as written, read here rather than left to NSIS, which takes /D= only in
; capitals and ignores what it does not know: every switch must be known and have its value.
Function ReadSwitches
  System::Call 'kernel32::GetCommandLineW() w .r0'
  ; Past the program's own name, quoted or not.
  StrCpy $1 $0 1
  StrCpy $2 " "
  ${If} $1 == '"'
    StrCpy $2 '"'
    StrCpy $0 $0 "" 1
  ${EndIf}
  ${Do}
    StrCpy $1 $0 1
    StrCpy $0 $0 "" 1
    ${If} $1 == $2
    ${OrIf} $1 == ""
      ${Break}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $1 $0 1
    ${If} $1 == ""
      ${Break}
    ${ElseIf} $1 == " "
      StrCpy $0 $0 "" 1
      ${Continue}
    ${EndIf}
    ; /D= (any case) takes the rest of the line.
    StrCpy $1 $0 3
    ${If} $1 == "/D="
      StrCpy $R1 $0 "" 3
      Call ReadFolder
      ${Break}
    ${EndIf}
    ; One word, or a quoted one.
    StrCpy $2 " "
    StrCpy $1 $0 1
    ${If} $1 == '"'
      StrCpy $2 '"'
      StrCpy $0 $0 "" 1
    ${EndIf}
    StrCpy $R1 ""
    ${Do}
      StrCpy $1 $0 1
      StrCpy $0 $0 "" 1
      ${If} $1 == $2
      ${OrIf} $1 == ""
        ${Break}
      ${EndIf}
      StrCpy $R1 "$R1$1"
    ${Loop}
    StrCpy $1 $R1 3
    StrCpy $3 $R1 "" 11
    StrCpy $4 $R1 11
    StrCpy $5 $R1 "" 10
    StrCpy $6 $R1 10
    ${If} $R1 S== "/S"
    ${OrIf} $R1 S== "/NCRC"
      ${Continue}
    ${ElseIf} $1 == "/D="
      !insertmacro BAD_SWITCH 'A quoted /D= is not read. Give the folder unquoted, as the last switch: /D=C:\My Tools\${PRODUCT}'
    ${ElseIf} $4 == "/AUTOSTART="
      StrCpy $AutostartSwitch $3
      StrCpy $7 "/AUTOSTART"
    ${ElseIf} $6 == "/SHORTCUT="
      StrCpy $ShortcutSwitch $5
      StrCpy $7 "/SHORTCUT"
      StrCpy $3 $5
    ${Else}
      !insertmacro BAD_SWITCH "Unknown switch '$R1'."
    ${EndIf}
    ${If} $3 != "0"
    ${AndIf} $3 != "1"
      !insertmacro BAD_SWITCH "Unknown value for $7: '$3' (use $7=0 or $7=1)."
    ${EndIf}
  ${Loop}
FunctionEnd

; Over an installed copy the run starts from its choices: log-on start while its Run value names
; it and Task Manager has not disabled that, the shortcut while it starts it. The switches follow.
Function .onInit
  Call ReadSwitches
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
    ${If} $0 <> 1
      !insertmacro UnselectSection ${SecShortcut}
    ${EndIf}
  ${Else}
    StrCpy $InstalledDir ""
  ${EndIf}
  !macro APPLY_SWITCH value section
    ${If} ${value} == "1"
      !insertmacro SelectSection ${section}
    ${ElseIf} ${value} == "0"
      !insertmacro UnselectSection ${section}
    ${EndIf}
  !macroend
  !insertmacro APPLY_SWITCH $AutostartSwitch ${SecAutostart}
  !insertmacro APPLY_SWITCH $ShortcutSwitch ${SecShortcut}
FunctionEnd

; ---- the uninstaller -------------------------------------------------------------------------

Section "Uninstall"
  ; Out of the folder, which cannot be removed while it is the working one.
  SetOutPath "$TEMP"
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
  ; Only when empty: a file the user put there keeps its folder, and the folders above it.
  RMDir "$INSTDIR"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    ReadRegStr $MadeAbove HKCU "${UNINSTALL_KEY}" "MadeFolder"
    Push $MadeAbove
    Call un.RemoveMadeFolders
  ${EndIf}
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

Function un.onInit
  Push $0
  Push $1
  StrCpy $0 $EXEDIR
  StrCpy $1 $INSTDIR
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r0, i ${NSIS_MAX_STRLEN})'
  System::Call 'kernel32::GetLongPathNameW(w r1, w .r1, i ${NSIS_MAX_STRLEN})'
  ${If} $0 == $1
    StrCpy $ImageFolder $INSTDIR
  ${Else}
    StrCpy $1 $TEMP
    Push $EXEDIR
    Call un.Parent
    Pop $0
    System::Call 'kernel32::GetLongPathNameW(w r0, w .r0, i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::GetLongPathNameW(w r1, w .r1, i ${NSIS_MAX_STRLEN})'
    ${If} $0 == $1
      StrCpy $ImageFolder $EXEDIR
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Starts the cmd.exe that deletes our image once we have ended, then its folder and, in place,
; those a setup made above it, each only while empty; it tries each second for a minute. It has no
; window, and a working folder that stays.
Function un.DeleteImageLater
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 ""
  StrCpy $2 $ImageFolder
  StrLen $3 $MadeAbove
  ${Do}
    StrCpy $1 '$1 & rd "$2" 2>nul'
    StrCpy $0 $2 $3
    ${If} $ImageFolder != $INSTDIR
    ${OrIf} $MadeAbove == ""
    ${OrIf} $0 != $MadeAbove
    ${OrIf} $2 == $MadeAbove
      ${Break}
    ${EndIf}
    Push $2
    Call un.Parent
    Pop $2
  ${LoopUntil} $2 == ""
  StrCpy $0 '"$SYSDIR\cmd.exe" /d /q /s /c "for /l %i in (1,1,60) do (del /f /q "$EXEPATH" 2>nul$1 & if exist "$EXEPATH" ping -n 2 127.0.0.1 >nul)"'
  System::Alloc 68
  Pop $2
  System::Call '*$2(i 68)'
  System::Alloc 16
  Pop $3
  System::Call 'kernel32::CreateProcessW(p 0, w r0, p 0, p 0, i 0, i ${CREATE_NO_WINDOW}, p 0, w "$SYSDIR", p r2, p r3) i .r1'
  ${If} $1 <> 0
    System::Call '*$3(p .r0, p .r1)'
    System::Call 'kernel32::CloseHandle(p r0)'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  System::Free $3
  System::Free $2
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function un.onUninstSuccess
  ${If} $ImageFolder != ""
    Call un.DeleteImageLater
  ${EndIf}
FunctionEnd

; Run in place, a failed uninstall keeps its uninstaller; NSIS's stub's copy still goes.
Function un.onUninstFailed
  ${If} $ImageFolder != ""
  ${AndIf} $ImageFolder != $INSTDIR
    Call un.DeleteImageLater
  ${EndIf}
FunctionEnd
