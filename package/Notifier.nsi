; Notifier's setup: installs for the current user, without administrator rights, lists the
; program in the installed apps and can start it at log-on; its uninstaller removes exactly
; what it made. Built on Linux by scripts/setup-exe.sh, which passes:
;   VERSION   MAJOR.MINOR.PATCH
;   STAGE     the folder holding Notifier.exe, README.txt and LICENSE.txt as the zip has them
;   ICON      the program's icon (.ico)
;   OUTFILE   the setup to write
; Switches of a run (also preset the components page): /AUTOSTART=0|1 (start at log-on),
; /SHORTCUT=0|1 (Start menu shortcut), with NSIS's own /S (silent) and /D=FOLDER (last).

Unicode true
; A 32-bit setup for the 32-bit release; NSIS's stock stubs run on Windows XP and later.
RequestExecutionLevel user
ManifestSupportedOS all
SetCompressor /SOLID lzma
; No file times in the setup: the same inputs give the same bytes.
SetDateSave off
; The setup's own UI is not scaled by Windows; the program carries its own manifest.
ManifestDPIAware false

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
!define MUI_COMPONENTSPAGE_SMALLDESC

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
!macroend
!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; ---- the setup -------------------------------------------------------------------------------

; Switches: /AUTOSTART= and /SHORTCUT= take 0 or 1 and preset their component.
!macro SWITCH name section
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
  ${EndIf}
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call CloseRunningCopies
  Call RequireExeFree
  File "${STAGE}/${EXE}"
  File "${STAGE}/README.txt"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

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
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}"
SectionEnd

Section "Start at log-on" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
SectionEnd

; Over an installed copy the choices of this run win: what is now left out goes.
Section "-Choices"
  ${IfNot} ${SectionIsSelected} ${SecShortcut}
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} $0 == '"$INSTDIR\${EXE}"'
      DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program and its uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecShortcut} "${PRODUCT} in the Start menu."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Start ${PRODUCT} when you log on to Windows. Turn it off later in Task Manager's Startup tab, or run this setup again."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ${GetParameters} $R0
  !insertmacro SWITCH AUTOSTART ${SecAutostart}
  !insertmacro SWITCH SHORTCUT ${SecShortcut}
FunctionEnd

; ---- the uninstaller -------------------------------------------------------------------------

Section "Uninstall"
  Call un.CloseRunningCopies
  Call un.RequireExeFree
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only when empty: a file the user put there keeps its folder.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The log-on entry and the installed-apps entry only while they are this copy's: another
  ; install may have taken them over since.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${PRODUCT}"
  ${If} $0 == '"$INSTDIR\${EXE}"'
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
