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
  # console that a GUI program does not have, and drags the whole demangler and a printf along.
  # Plain abort ends the process the same way, without them.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol_prefix _)
  endif()
  target_link_options(${target} PRIVATE
    -Wl,--defsym,${symbol_prefix}_ZN9__gnu_cxx27__verbose_terminate_handlerEv=${symbol_prefix}abort)
endfunction()

# The C++ runtime's helpers that throw for a container's or a string's length, range or logic
# error construct the standard exception classes, whose constructors, linked statically, bring
# the old reference-counted string and its instantiations along, with their unwind tables. The
# framework answers them instead, with its own exception type carrying the same message
# (framework/win32/RuntimeErrors.cpp); the allocation failures keep their standard types. The
# program's tests/pe checks its map for the runtime's helpers, and tests/win that a container's
# failure arrives as the framework's type.
set(NOTIFIER_RUNTIME_BINDINGS
  _ZSt20__throw_length_errorPKc=RuntimeThrowLengthError
  _ZSt19__throw_logic_errorPKc=RuntimeThrowLogicError
  _ZSt24__throw_out_of_range_fmtPKcz=RuntimeThrowOutOfRangeFormat
  _ZSt17__throw_bad_allocv=RuntimeThrowBadAlloc
  _ZSt28__throw_bad_array_new_lengthv=RuntimeThrowBadArrayNewLength)
function(notifier_framework_runtime target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(symbol_prefix _)
  endif()
  foreach(binding ${NOTIFIER_RUNTIME_BINDINGS})
    string(REPLACE "=" "=${symbol_prefix}" binding "${symbol_prefix}${binding}")
    target_link_options(${target} PRIVATE -Wl,--defsym,${binding})
  endforeach()
endfunction()
