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
; A run over an installed copy of ours starts from that copy's choices; the switches of a run
; (Switches.nsh; they also preset the components page) come after them.
; The exit statuses, the setup's and the uninstaller's alike, are those of ExitStatuses.nsh.
; What NSIS lacks stands in includes of its own: Win32.nsh (a few Win32 values), Paths.nsh,
; RunningCopies.nsh and Switches.nsh.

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
!include FileFunc.nsh
!include WinCore.nsh
!include Win\WinNT.nsh
!include Win\COM.nsh
!include "Win32.nsh"

!define PRODUCT "Notifier"
!define PUBLISHER "The Notifier authors"
; The installed-apps key's name, which package managers take as the product code: ours alone.
!define PRODUCT_CODE "NotifierAuthors.Notifier"
!define EXE "Notifier.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_CODE}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The log-on value's name, ours alone as the key's.
!define RUN_VALUE "${PRODUCT_CODE}"
; Where Windows 8 and later keep Task Manager's "Disable" of a Run value, under its name.
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; Its name is the one users see in the Start menu; it is ours only while it starts our exe.
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; The class of the program's main window, through which a running copy is found and closed.
!define MAIN_WINDOW_CLASS "TForm1"
; How long a running copy gets to close after WM_CLOSE, in milliseconds.
!define CLOSE_WAIT 5000
!include "ExitStatuses.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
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

; The folder of the uninstaller's running image, which Windows does not delete while it runs
; (nor rename: NSIS holds it open to read its data): the install folder when run in place (_?=),
; else the folder in %TEMP% of NSIS's stub's copy, or of the copy that cleans up after one run
; in place. Empty in the setup.
Var ImageFolder

; Stops the run with `status`: the failure path (.onInstFailed, un.onUninstFailed) puts back
; what it changed. FAIL also tells an interactive run why.
!macro STOP status message
  DetailPrint "${message}"
  SetErrorLevel ${status}
  Abort "${message}"
!macroend
!macro FAIL status message
  MessageBox MB_ICONSTOP "${message}" /SD IDOK
  !insertmacro STOP ${status} "${message}"
!macroend

!include "Paths.nsh"
!include "RunningCopies.nsh"
!insertmacro PATHS_FUNCTIONS ""
!insertmacro PATHS_FUNCTIONS "un."
!insertmacro RUNNING_COPIES_FUNCTIONS ""
!insertmacro RUNNING_COPIES_FUNCTIONS "un."

; ---- the setup -------------------------------------------------------------------------------

!include "Switches.nsh"

; The installed copy's folder, from its installed-apps entry; empty without one.
Var InstalledDir
; 1 when this run installs into another folder than the installed copy's, which then goes.
Var Moving
; The folders this run makes for $INSTDIR, deepest first; and those the entry lists, made for
; this copy or an earlier one, which the uninstaller removes while empty.
Var MadeNow
Var MadeBefore
; How far the run has come: "" checking (nothing changed yet), "writing" the new files aside,
; "swapping" them in ($Swapped of them so far), "done" once the new copy is whole and listed.
Var Stage
Var Swapped
; What the installed copy had: "on", "off", "disabled" (a Run value Task Manager disabled), or
; empty without an installed copy.
Var AutostartWas

; Refuses the run, before anything is changed, with what was found.
!macro NOT_OURS message
  !insertmacro FAIL ${EXIT_NOT_OURS} "${message} It is not ${PRODUCT}'s, and was left as it is: nothing was changed."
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
    System::Call 'advapi32::RegQueryValueExW(p r1, w "${RUN_VALUE}", p 0, p 0, p r2, *i 64) i .r0'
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

; Each installed file, with its place in the order the new files are swapped in.
!macro FOR_EACH_FILE action
  !insertmacro ${action} "${EXE}" 1
  !insertmacro ${action} "README.txt" 2
  !insertmacro ${action} "LICENSE.txt" 3
  !insertmacro ${action} "${UNINSTALLER}" 4
!macroend
; The old file goes aside, the new one takes its name; a rename of a free file on one volume.
!macro SWAP_IN file index
  Delete "$INSTDIR\~old.${file}"
  ${If} ${FileExists} "$INSTDIR\${file}"
    ClearErrors
    Rename "$INSTDIR\${file}" "$INSTDIR\~old.${file}"
    ${If} ${Errors}
      !insertmacro FAIL ${EXIT_FAILED} "Cannot replace $INSTDIR\${file}: ${PRODUCT} was left as it was."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\~new.${file}" "$INSTDIR\${file}"
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_FAILED} "Cannot write $INSTDIR\${file}: ${PRODUCT} was left as it was."
  ${EndIf}
  StrCpy $Swapped ${index}
!macroend
; Puts back what SWAP_IN did, and drops the new file written aside.
!macro SWAP_BACK file index
  ${If} $Swapped >= ${index}
    Delete "$INSTDIR\${file}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\~old.${file}"
    Rename "$INSTDIR\~old.${file}" "$INSTDIR\${file}"
  ${EndIf}
  Delete "$INSTDIR\~new.${file}"
!macroend
!macro DROP_OLD file index
  Delete "$INSTDIR\~old.${file}"
!macroend
!macro ADD_SIZE file index
  FileOpen $0 "$INSTDIR\${file}" r
  FileSeek $0 0 END $2
  FileClose $0
  IntOp $1 $1 + $2
!macroend

Section "${PRODUCT}" SecProgram
  SectionIn RO
  ; The components page counts what is packed; the uninstaller is written.
  AddSize ${UNINSTALLER_KB}
  StrCpy $Stage ""
  StrCpy $Swapped 0
  Call CheckBeforeChanges

  ; The new copy is written whole beside the old one and then swapped in, so that a failure
  ; leaves one whole copy; an old copy elsewhere goes only then (section -RemoveMoved).
  StrCpy $Stage "writing"
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot make the folder $INSTDIR: nothing was changed."
  ${EndIf}
  SetOutPath "$INSTDIR"
  ClearErrors
  File "/oname=~new.${EXE}" "${STAGE}/${EXE}"
  File "/oname=~new.README.txt" "${STAGE}/README.txt"
  File "/oname=~new.LICENSE.txt" "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\~new.${UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro FAIL ${EXIT_FAILED} "Cannot write the files of ${PRODUCT} into $INSTDIR: nothing was changed."
  ${EndIf}
  StrCpy $Stage "swapping"
  !insertmacro FOR_EACH_FILE SWAP_IN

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
  ; For the uninstaller, which removes every folder made for any copy while it is empty.
  ${If} $MadeNow != ""
  ${AndIf} $MadeBefore != ""
    StrCpy $MadeNow "$MadeNow|"
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolders" "$MadeNow$MadeBefore"
  ; What the installed files take, in KiB: the folder may hold files of the user's too.
  StrCpy $1 0
  !insertmacro FOR_EACH_FILE ADD_SIZE
  IntOp $1 $1 + 1023
  IntOp $1 $1 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  !insertmacro FOR_EACH_FILE DROP_OLD
  StrCpy $Stage "done"
  ; From here a failure keeps the new copy: it is the one to start again.
  ${If} $ClosedExe != ""
    StrCpy $ClosedExe "$INSTDIR\${EXE}"
  ${EndIf}
SectionEnd

Section "Start menu shortcut" SecShortcut
  CreateShortCut "${SHORTCUT}" "$INSTDIR\${EXE}"
SectionEnd

Section "Start at log-on" SecAutostart
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
  ; Chosen now, by the switch or on the page (it was not on before): that undoes an earlier
  ; "Disable" in Task Manager, which Windows would otherwise still apply.
  ${If} $AutostartWas != "on"
  ${OrIf} $AutostartSwitch == "1"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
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
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${EXE}"'
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
  ${AndIfNot} $AutostartWas == "disabled"
  ${OrIf} $AutostartSwitch == "0"
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $0 == '"$INSTDIR\${EXE}"'
      DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
  ${EndIf}
SectionEnd

; A copy installed in another folder goes last, through its own uninstaller run in place (it
; cannot delete itself there), which removes only what is still its own: the new copy has
; taken over the entry, the log-on value and the shortcut. The folders made for it go when empty,
; and those that stay are the uninstaller's to remove later.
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
    Push $MadeBefore
    Call RemoveFolders
    Pop $MadeBefore
    ${If} $MadeNow != ""
    ${AndIf} $MadeBefore != ""
      StrCpy $MadeNow "$MadeNow|"
    ${EndIf}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeFolders" "$MadeNow$MadeBefore"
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

; Whether the exe on the stack is this copy's or the installed one's: 1 or 0 on the stack.
Function IsOurExe
  Exch $0
  Push $1
  Push $0
  Push "$INSTDIR\${EXE}"
  Call SamePath
  Pop $1
  ${If} $1 = 0
  ${AndIf} $InstalledDir != ""
    Push $0
    Push "$InstalledDir\${EXE}"
    Call SamePath
    Pop $1
  ${EndIf}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd

; Every check that can refuse the run, before anything is made or changed: nothing of another
; program's is taken, the folder can be written, and the files to replace (on a move, the old
; copy's too) are free.
Function CheckBeforeChanges
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    Push $INSTDIR
    Push $InstalledDir
    Call SamePath
    Pop $0
    ${If} $0 = 0
      !insertmacro NOT_OURS "The folder $INSTDIR holds another program's ${UNINSTALLER}."
    ${EndIf}
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecAutostart}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${If} $0 != ""
      StrCpy $1 $0 1
      StrCpy $2 $0 "" 1
      StrCpy $2 $2 -1
      Push $2
      Call IsOurExe
      Pop $1
      ${If} $1 = 0
        !insertmacro NOT_OURS "The log-on value ${RUN_VALUE} starts $0. Leave out Start at log-on (/AUTOSTART=0) to install."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecShortcut}
  ${AndIf} ${FileExists} "${SHORTCUT}"
    Push "$INSTDIR\${EXE}"
    Call ShortcutStarts
    Pop $0
    ${If} $0 = 0
    ${AndIf} $InstalledDir != ""
      Push "$InstalledDir\${EXE}"
      Call ShortcutStarts
      Pop $0
    ${EndIf}
    ${If} $0 = 0
      !insertmacro NOT_OURS "The Start menu shortcut ${SHORTCUT} starts another program. Leave out the shortcut (/SHORTCUT=0) to install."
    ${EndIf}
  ${EndIf}

  ; The folders to make, and the deepest that exists, where the run must be able to write.
  StrCpy $MadeNow ""
  StrCpy $0 $INSTDIR
  ${DoUntil} ${FileExists} "$0\*.*"
    StrCpy $MadeNow "$MadeNow$0|"
    ${GetParent} $0 $0
  ${LoopUntil} $0 == ""
  StrCpy $MadeNow $MadeNow -1
  ${If} $0 == ""
    !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot make the folder $INSTDIR: nothing was changed."
  ${ElseIf} $MadeNow == ""
    ClearErrors
    FileOpen $1 "$0\~${PRODUCT}-setup.tmp" w
    ${If} ${Errors}
      !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot write into the folder $0: nothing was changed."
    ${EndIf}
    FileClose $1
    Delete "$0\~${PRODUCT}-setup.tmp"
  ${Else}
    ; What the run will do there, make a folder, removed at once: Windows lets users make
    ; folders where they cannot make files (a drive's root).
    ClearErrors
    CreateDirectory "$0\~${PRODUCT}-setup.tmp"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$0\~${PRODUCT}-setup.tmp\*.*"
      !insertmacro FAIL ${EXIT_UNWRITABLE} "Cannot make a folder in $0, to install into $INSTDIR: nothing was changed."
    ${EndIf}
    RMDir "$0\~${PRODUCT}-setup.tmp"
  ${EndIf}

  StrCpy $Moving 0
  ${If} $InstalledDir != ""
  ${AndIf} ${FileExists} "$InstalledDir\${UNINSTALLER}"
    Push $INSTDIR
    Push $InstalledDir
    Call SamePath
    Pop $0
    ${If} $0 = 0
      StrCpy $Moving 1
    ${EndIf}
  ${EndIf}
  Call CloseRunningCopies
  Call RequireFilesFree
  ${If} $Moving = 1
    StrCpy $1 $INSTDIR
    StrCpy $INSTDIR $InstalledDir
    Call CloseRunningCopies
    Call RequireFilesFree
    StrCpy $INSTDIR $1
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The program, its read-me and its uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecShortcut} "Starts ${PRODUCT} from the Start menu."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAutostart} "Starts ${PRODUCT} each time you log on to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function RunFromFinishPage
  Push "$INSTDIR\${EXE}"
  Call StartProgram
FunctionEnd

; The one failure path of the setup, for every Abort after the checks began: the old copy whole
; (or none), the copy it closed running again, out of the folders it made before they go.
Function .onInstFailed
  ${If} $Stage == "writing"
  ${OrIf} $Stage == "swapping"
    !insertmacro FOR_EACH_FILE SWAP_BACK
  ${EndIf}
  SetOutPath "$TEMP"
  ${If} $Stage != "done"
    Push $MadeNow
    Call RemoveFolders
    Pop $0
  ${EndIf}
  Call RestartClosed
FunctionEnd

; Over an installed copy of ours the run starts from its choices: log-on start while its Run
; value names it and Task Manager has not disabled that, the shortcut while it starts it, its
; folder unless /D= names another. The switches follow.
Function .onInit
  Call ReadSwitches
  StrCpy $InstalledDir ""
  ClearErrors
  EnumRegValue $0 HKCU "${UNINSTALL_KEY}" 0
  ${IfNot} ${Errors}
  ${AndIf} $0 != ""
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "Publisher"
    ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "DisplayName"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 S!= "${PUBLISHER}"
      MessageBox MB_ICONSTOP "The installed-apps entry ${PRODUCT_CODE} is '$1' by '$0', in '$2'. It is not ${PRODUCT}'s, and was left as it is: nothing was changed." /SD IDOK
      SetErrorLevel ${EXIT_NOT_OURS}
      Quit
    ${EndIf}
    StrCpy $InstalledDir $2
    ReadRegStr $MadeBefore HKCU "${UNINSTALL_KEY}" "MadeFolders"
  ${EndIf}
  ${If} $InstalledDir != ""
  ${AndIf} ${FileExists} "$InstalledDir\${EXE}"
    ${If} $FolderSwitch == ""
      StrCpy $INSTDIR $InstalledDir
    ${EndIf}
    ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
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

; The folders made for this copy and earlier ones, from the entry, while it is this copy's.
Var MadeFolders

Section "Uninstall"
  ; Out of the folder, which cannot be removed while it is the working one.
  SetOutPath "$TEMP"
  Call un.CloseRunningCopies
  Call un.RequireFilesFree
  ; Read while the shortcut's target still exists.
  Push "$INSTDIR\${EXE}"
  Call un.ShortcutStarts
  Pop $R9
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ${If} $ImageFolder != $INSTDIR
    Delete "$INSTDIR\${UNINSTALLER}"
  ${EndIf}
  ; A file that stays keeps the entry, so that another run can finish.
  !macro STILL_THERE file
    ${If} ${FileExists} "$INSTDIR\${file}"
      !insertmacro FAIL ${EXIT_FAILED} "Cannot remove $INSTDIR\${file}: ${PRODUCT} stays listed; run the uninstaller again."
    ${EndIf}
  !macroend
  !insertmacro STILL_THERE "${EXE}"
  !insertmacro STILL_THERE "README.txt"
  !insertmacro STILL_THERE "LICENSE.txt"
  ${If} $ImageFolder != $INSTDIR
    !insertmacro STILL_THERE "${UNINSTALLER}"
  ${EndIf}
  ; The shortcut, the log-on entry (with Task Manager's "Disable" of it) and the installed-apps
  ; entry only while they are this copy's: another install may have taken them over since.
  ${If} $R9 = 1
    Delete "${SHORTCUT}"
  ${EndIf}
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${EXE}"'
  ${OrIf} $0 == ""
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegValue HKCU "${APPROVED_KEY}" "${RUN_VALUE}"
  ${EndIf}
  StrCpy $MadeFolders ""
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "Publisher"
  ${If} $0 == "$INSTDIR"
  ${AndIf} $1 S== "${PUBLISHER}"
    ReadRegStr $MadeFolders HKCU "${UNINSTALL_KEY}" "MadeFolders"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  ; Only when empty: a file the user put there keeps its folder, and the folders above it. Run
  ; in place, the copy that cleans up after this run removes them.
  ${If} $ImageFolder != $INSTDIR
    RMDir "$INSTDIR"
    Push $MadeFolders
    Call un.RemoveFolders
    Pop $0
  ${EndIf}
SectionEnd

; In the copy that cleans up after an uninstall run in place: once that run has ended, its image,
; the folder and the folders made for it, each while empty, from $EXEDIR\folders.txt.
Function un.CleanUpAfter
  StrCpy $1 0
  ${Do}
    Delete "$INSTDIR\${UNINSTALLER}"
    ${IfNotThen} ${FileExists} "$INSTDIR\${UNINSTALLER}" ${|} ${ExitDo} ${|}
    Sleep 500
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 120
  RMDir "$INSTDIR"
  ClearErrors
  FileOpen $2 "$EXEDIR\folders.txt" r
  ${IfNot} ${Errors}
    FileReadUTF16LE $2 $0
    FileClose $2
    Push $0
    Call un.RemoveFolders
    Pop $0
  ${EndIf}
  Delete "$EXEDIR\folders.txt"
FunctionEnd

Function un.onInit
  Push $0
  Push $1
  Push $EXEDIR
  Push $INSTDIR
  Call un.SamePath
  Pop $0
  ${If} $0 = 1
    StrCpy $ImageFolder $INSTDIR
  ${Else}
    ${GetParent} $EXEDIR $0
    Push $0
    Push $TEMP
    Call un.SamePath
    Pop $1
    ${If} $1 = 1
      StrCpy $ImageFolder $EXEDIR
    ${EndIf}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CLEANUP" $1
  ${IfNot} ${Errors}
  ${AndIf} $ImageFolder == $EXEDIR
    Call un.CleanUpAfter
    Call un.DeleteImageLater
    SetErrorLevel ${EXIT_DONE}
    Quit
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; Starts the cmd.exe that deletes our image in %TEMP% once we have ended, then its folder; it
; tries each second for a minute, from the folder above, so that the command names only the two
; names NSIS or this uninstaller made: nothing of a path is read by cmd. It has no window.
Function un.DeleteImageLater
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  ${GetFileName} $ImageFolder $4
  Push $4
  Call un.PlainName
  Pop $0
  Push $EXEFILE
  Call un.PlainName
  Pop $1
  ${If} $0 = 1
  ${AndIf} $1 = 1
    ${GetParent} $ImageFolder $1
    StrCpy $0 'cmd.exe /d /q /s /c "for /l %i in (1,1,60) do (del /f /q "$4\$EXEFILE" 2>nul & rd "$4" 2>nul & if exist "$4" ping -n 2 127.0.0.1 >nul)"'
    System::Alloc 68
    Pop $2
    System::Call '*$2(i 68)'
    System::Alloc 16
    Pop $3
    System::Call 'kernel32::CreateProcessW(w "$SYSDIR\cmd.exe", w r0, p 0, p 0, i 0, i ${CREATE_NO_WINDOW}, p 0, w r1, p r2, p r3) i .r0'
    ${If} $0 <> 0
      System::Call '*$3(p .r0, p .r1)'
      System::Call 'kernel32::CloseHandle(p r0)'
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    System::Free $3
    System::Free $2
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Run in place, the uninstaller cannot delete its own file: a copy of it in a folder of its own
; in %TEMP% waits for this run to end, then removes that file and the folders.
Function un.HandOver
  GetTempFileName $0
  Delete $0
  CreateDirectory $0
  System::Call 'kernel32::CopyFileW(w "$EXEPATH", w "$0\${UNINSTALLER}", i 1) i .r1'
  ${If} $1 <> 0
    FileOpen $2 "$0\folders.txt" w
    FileWriteUTF16LE $2 $MadeFolders
    FileClose $2
    Exec '"$0\${UNINSTALLER}" /S /CLEANUP _?=$INSTDIR'
  ${Else}
    RMDir $0
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  ${If} $ImageFolder == $INSTDIR
    Call un.HandOver
  ${ElseIf} $ImageFolder != ""
    Call un.DeleteImageLater
  ${EndIf}
FunctionEnd

; The uninstaller's failure path: the copy it closed runs again; run in place, it keeps its
; file, and NSIS's stub's copy still goes.
Function un.onUninstFailed
  Call un.RestartClosed
  ${If} $ImageFolder != ""
  ${AndIf} $ImageFolder != $INSTDIR
    Call un.DeleteImageLater
  ${EndIf}
FunctionEnd
