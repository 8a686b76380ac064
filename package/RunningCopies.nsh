; The copies of the program that run from the install folder: found by their main window and
; their process's image, closed as a user closes them, started again after a failure, and never
; started with administrator rights they did not have; and the check that the installed files
; are free before any is replaced or removed.
; Functions shared by the setup and the uninstaller (whose functions need the "un." prefix).

; The exe of the last copy closed, empty while none was: a silent run starts the new one when it
; is done, and a failed run starts that one again.
Var ClosedExe
; Whether the copies closed ran with an elevated token: "1", "0" when one did not, empty while
; none was closed or it could not be read.
Var ClosedElevation

; `out` gets the path of `file` in $INSTDIR when it exists and cannot be opened for writing alone.
!macro HELD_FILE file out
  ${If} ${out} == ""
  ${AndIf} ${FileExists} "$INSTDIR\${file}"
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${file}", i ${GENERIC_WRITE}, i 0, p 0, i ${OPEN_EXISTING}, i 0, p 0) p .r0'
    ${If} $0 P= ${INVALID_HANDLE_VALUE}
      StrCpy ${out} "$INSTDIR\${file}"
    ${Else}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
  ${EndIf}
!macroend

!macro RUNNING_COPIES_FUNCTIONS un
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

; Refuses the run, before anything is changed, while a file of the installed copy is in use (a
; copy that did not close, or anything holding a file open): replacing or removing only some of
; the files would leave a broken program. Interactive runs may retry; silent ones fail.
Function ${un}RequireFilesFree
  Push $0
  Push $1
  ; NSIS's stub, which started this uninstaller's copy in %TEMP%, may still be ending, its own
  ; file open: it gets ten seconds.
  ${If} $ImageFolder != ""
  ${AndIf} $ImageFolder != $INSTDIR
    StrCpy $0 0
    ${Do}
      Push $0
      StrCpy $1 ""
      !insertmacro HELD_FILE "${UNINSTALLER}" $1
      Pop $0
      ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
      Sleep 250
      IntOp $0 $0 + 1
    ${LoopUntil} $0 >= 40
  ${EndIf}
  ${Do}
    StrCpy $1 ""
    !insertmacro HELD_FILE "${EXE}" $1
    !insertmacro HELD_FILE "README.txt" $1
    !insertmacro HELD_FILE "LICENSE.txt" $1
    ; The uninstaller running in place reads itself: it goes once it has ended.
    ${If} $ImageFolder != $INSTDIR
      !insertmacro HELD_FILE "${UNINSTALLER}" $1
    ${EndIf}
    ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
    MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$1 is in use: ${PRODUCT} in $INSTDIR may still be running and could not be closed.$\r$\n$\r$\nClose it, then click Retry. Cancel changes nothing." /SD IDCANCEL IDRETRY retry
    !insertmacro STOP ${EXIT_IN_USE} "$1 is in use: nothing was changed."
    retry:
    Call ${un}CloseRunningCopies
  ${Loop}
  Pop $1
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

!macroend
