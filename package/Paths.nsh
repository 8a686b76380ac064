; Paths: how two are compared, the folders a setup makes and removes (kept as one list, "|"
; between folders, a character no Windows path holds), where the Start menu shortcut leads, and
; which names may stand in a command line.
; Functions shared by the setup and the uninstaller (whose functions need the "un." prefix).

Var SplitAt
Var SplitEnd
; Moves the first folder of the list `list` into `first` (empty once the list is).
!macro SPLIT_FOLDERS list first
  StrCpy $SplitAt 0
  StrLen $SplitEnd ${list}
  ${DoUntil} $SplitAt >= $SplitEnd
    StrCpy ${first} ${list} 1 $SplitAt
    ${IfThen} ${first} == "|" ${|} ${ExitDo} ${|}
    IntOp $SplitAt $SplitAt + 1
  ${Loop}
  StrCpy ${first} ${list} $SplitAt
  IntOp $SplitAt $SplitAt + 1
  StrCpy ${list} ${list} "" $SplitAt
!macroend

!macro PATHS_FUNCTIONS un
; Whether the two paths on the stack name one file or folder: 1 or 0 on the stack. Compared in
; their long forms where they can be read (either may not exist), as Windows does, ignoring case.
Function ${un}SamePath
  Exch $0
  Exch
  Exch $1
  Push $2
  Push $3
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r2, i ${NSIS_MAX_STRLEN}) i .r3'
  ${If} $3 <> 0
    StrCpy $0 $2
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i .r3'
  ${If} $3 <> 0
    StrCpy $1 $2
  ${EndIf}
  ${If} $0 == $1
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Removes each folder of the list on the stack, in its order (deepest first), while it is empty;
; leaves on the stack the list of those that stay.
Function ${un}RemoveFolders
  Exch $0
  Push $1
  Push $2
  StrCpy $2 ""
  ${DoWhile} $0 != ""
    !insertmacro SPLIT_FOLDERS $0 $1
    ${If} $1 != ""
      RMDir $1
      ${If} ${FileExists} "$1\*.*"
        StrCpy $2 "$2$1|"
      ${EndIf}
    ${EndIf}
  ${Loop}
  StrCpy $0 $2 -1
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether the Start menu shortcut exists and starts the exe on the stack: 1 or 0 on the stack.
; Read through the shell's own link object, as the target may be stored in several forms.
Function ${un}ShortcutStarts
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  ${If} ${FileExists} "${SHORTCUT}"
    !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r1 .r3
    ${If} $3 = 0
      ${IUnknown::QueryInterface} $1 '("${IID_IPersistFile}",.r2).r3'
      ${If} $3 = 0
        ${IPersistFile::Load} $2 '("${SHORTCUT}",0).r3'
        ${If} $3 = 0
          StrCpy $3 ""
          ${IShellLink::GetPath} $1 '(.r3,${NSIS_MAX_STRLEN},0,0)'
          ${If} $3 != ""
            Push $3
            Push $0
            Call ${un}SamePath
            Pop $4
          ${EndIf}
        ${EndIf}
        ${IUnknown::Release} $2 ""
      ${EndIf}
      ${IUnknown::Release} $1 ""
    ${EndIf}
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

!macroend

; Whether the name on the stack is a plain file name, safe to stand in a command line: 1 or 0.
; Only names the uninstaller or NSIS made are ever written into one (the uninstaller's alone).
Function un.PlainName
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrLen $1 $0
  IntCmp $1 0 0 +2 +2
    StrCpy $0 "?"
  ${DoWhile} $0 != ""
    StrCpy $2 $0 1
    StrCpy $0 $0 "" 1
    ; Letters in either case: == ignores case.
    StrCpy $3 "abcdefghijklmnopqrstuvwxyz0123456789._~-"
    ${Do}
      StrCpy $4 $3 1
      StrCpy $3 $3 "" 1
      ${IfThen} $4 == $2 ${|} ${ExitDo} ${|}
    ${LoopUntil} $4 == ""
    ${If} $4 == ""
      StrCpy $0 "?"
      ${Break}
    ${EndIf}
  ${Loop}
  ${If} $0 == ""
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
