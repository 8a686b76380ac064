; The setup's and the uninstaller's exit statuses, one meaning each, written here only: the
; manifests' return codes and the docs' table are made from or checked against these lines.
; Each line: the status's name, its value, and after ";" the response winget reports for it.
!define EXIT_DONE 0        ; success
!define EXIT_CANCELLED 1   ; cancelledByUser
!define EXIT_FAILED 2      ; contactSupport
!define EXIT_BAD_SWITCH 3  ; invalidParameter
!define EXIT_IN_USE 4      ; packageInUse
!define EXIT_UNWRITABLE 5  ; custom
!define EXIT_NOT_OURS 6    ; custom
