; The few Win32 values the setup's System calls need that NSIS's own headers (WinCore.nsh,
; Win\WinNT.nsh, Win\COM.nsh) do not declare.
!define /ifndef OPEN_EXISTING 3
!define /ifndef CREATE_NO_WINDOW 0x08000000
!define /ifndef KEY_QUERY_VALUE 0x0001
!define /ifndef PROCESS_QUERY_LIMITED_INFORMATION 0x1000
; TOKEN_INFORMATION_CLASS's TokenElevation (Vista and later).
!define /ifndef TokenElevation 20
