; The setup's switches, read here rather than left to NSIS, which takes /D= only in capitals and
; ignores what it does not know: every switch must be known and have its value. docs/install.md's
; table lists them; tests/docs/install-test.sh holds the two together.
!define SWITCH_SILENT "/S"
!define SWITCH_AUTOSTART "/AUTOSTART="
!define SWITCH_SHORTCUT "/SHORTCUT="
!define SWITCH_FOLDER "/D="

; The switches' values, empty without them.
Var AutostartSwitch
Var ShortcutSwitch
Var FolderSwitch

; A bad command line stops the setup before anything is changed.
!macro BAD_SWITCH message
  MessageBox MB_ICONSTOP "${message}$\r$\n$\r$\nSwitches: ${SWITCH_SILENT}, ${SWITCH_AUTOSTART}0|1, ${SWITCH_SHORTCUT}0|1, and last ${SWITCH_FOLDER}FOLDER, a full path without quotes." /SD IDOK
  SetErrorLevel ${EXIT_BAD_SWITCH}
  Quit
!macroend

; The value in `out` of the switch `word` when it is `name` followed by its value, else empty.
!macro SWITCH_VALUE name word out
  StrLen ${out} "${name}"
  StrCpy $9 ${word} ${out}
  ${If} $9 == "${name}"
    StrCpy ${out} ${word} "" ${out}
    StrCpy $9 1
  ${Else}
    StrCpy ${out} ""
    StrCpy $9 0
  ${EndIf}
!macroend

; The folder of /D= as the user meant it, from $R1: a full path (a drive's or a share's), with
; backslashes, and no switch after it (NSIS would take that into the folder's name).
Function ReadFolder
  StrCpy $2 $R1 1
  StrCpy $3 $R1 1 -1
  ${If} $2 == '"'
  ${OrIf} $3 == '"'
    !insertmacro BAD_SWITCH 'A quoted ${SWITCH_FOLDER} is not read. Give the folder unquoted, as the last switch: ${SWITCH_FOLDER}C:\My Tools\${PRODUCT}'
  ${EndIf}
  StrLen $4 $R1
  StrCpy $5 0
  ${DoWhile} $5 < $4
    StrCpy $2 $R1 1 $5
    ${If} $2 == "/"
      IntOp $6 $5 - 1
      StrCpy $3 $R1 1 $6
      ${If} $3 == " "
        !insertmacro BAD_SWITCH "${SWITCH_FOLDER} must be the last switch: '$R1' holds another."
      ${EndIf}
      !insertmacro BAD_SWITCH "${SWITCH_FOLDER} takes backslashes: '$R1'."
    ${EndIf}
    IntOp $5 $5 + 1
  ${Loop}
  StrCpy $2 $R1 2 1
  StrCpy $3 $R1 2
  ${If} $2 != ":\"
  ${AndIf} $3 != "\\"
    !insertmacro BAD_SWITCH "${SWITCH_FOLDER} takes a full path, such as C:\Tools\${PRODUCT}: '$R1'."
  ${EndIf}
  StrCpy $INSTDIR $R1
  StrCpy $FolderSwitch $R1
FunctionEnd

; The command line as written: NSIS's own $CMDLINE (and so ${GetParameters}) lacks a last /D=.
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
    ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
  ${LoopUntil} $1 == $2
  ${Do}
    StrCpy $1 $0 1
    ${If} $1 == ""
      ${Break}
    ${ElseIf} $1 == " "
      StrCpy $0 $0 "" 1
      ${Continue}
    ${EndIf}
    ; /D= (any case) takes the rest of the line.
    !insertmacro SWITCH_VALUE "${SWITCH_FOLDER}" $0 $R1
    ${If} $9 = 1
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
    ; NSIS's own, which it reads in capitals only.
    ${If} $R1 S== "${SWITCH_SILENT}"
    ${OrIf} $R1 S== "/NCRC"
      ${Continue}
    ${EndIf}
    !insertmacro SWITCH_VALUE "${SWITCH_FOLDER}" $R1 $3
    ${If} $9 = 1
      !insertmacro BAD_SWITCH 'A quoted ${SWITCH_FOLDER} is not read. Give the folder unquoted, as the last switch: ${SWITCH_FOLDER}C:\My Tools\${PRODUCT}'
    ${EndIf}
    !insertmacro SWITCH_VALUE "${SWITCH_AUTOSTART}" $R1 $3
    StrCpy $7 "${SWITCH_AUTOSTART}"
    ${If} $9 = 1
      StrCpy $AutostartSwitch $3
    ${Else}
      !insertmacro SWITCH_VALUE "${SWITCH_SHORTCUT}" $R1 $3
      StrCpy $7 "${SWITCH_SHORTCUT}"
      ${If} $9 = 1
        StrCpy $ShortcutSwitch $3
      ${Else}
        !insertmacro BAD_SWITCH "Unknown switch '$R1'."
      ${EndIf}
    ${EndIf}
    ${If} $3 != "0"
    ${AndIf} $3 != "1"
      !insertmacro BAD_SWITCH "Unknown value for $7: '$3' (use $70 or $71)."
    ${EndIf}
  ${Loop}
FunctionEnd
