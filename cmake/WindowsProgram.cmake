# How a shipped-style Windows program is linked: the program itself and the benchmark's
# hand-written baseline share it, so that the two are compared on the same terms.
function(notifier_windows_program_options target)
  # Static runtime, so that only system DLLs are imported; Windows 5.0 declared; no time stamp,
  # so that the same sources give the same image; sections nothing reaches are dropped.
  target_link_options(${target} PRIVATE -static -municode $<$<CONFIG:Release>:-s> -Wl,--no-insert-timestamp
    -Wl,--major-subsystem-version,5,--minor-subsystem-version,0 -Wl,--gc-sections)
  # The linker's map beside the program says what costs the bytes (bench/size-breakdown.sh).
  target_link_options(${target} PRIVATE "-Wl,-Map,$<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map")
  # The C++ runtime's default terminate handler prints the exception's demangled type to a
  # console that a GUI program does not have, and drags the whole demangler and a printf along
  # (about 70 KiB). Plain abort ends the process the same way, without them.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol_prefix _)
  endif()
  target_link_options(${target} PRIVATE
    -Wl,--defsym,${symbol_prefix}_ZN9__gnu_cxx27__verbose_terminate_handlerEv=${symbol_prefix}abort)
endfunction()
