# Shared part of the MinGW-w64 toolchain files: the caller sets MINGW_ARCH and MINGW_COMPILER.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(triple ${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(MINGW_COMPILER STREQUAL "clang")
  # Debian's clang does not find the MinGW gcc's "12-win32" library folder by itself.
  file(GLOB gcc_dir LIST_DIRECTORIES true /usr/lib/gcc/${triple}/*-win32)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${MINGW_ARCH}-w64-windows-gnu)
  set(CMAKE_CXX_COMPILER_TARGET ${MINGW_ARCH}-w64-windows-gnu)
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${gcc_dir}/include/c++ -isystem ${gcc_dir}/include/c++/${triple} -isystem /usr/${triple}/include")
  set(CMAKE_C_FLAGS_INIT "-isystem /usr/${triple}/include")
  # -B: gcc's crtbegin.o and crtend.o, not MinGW's empty ones; on i686 they register the unwind
  # tables, without which no exception is ever caught.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=/usr/bin/${triple}-ld -B${gcc_dir} -L${gcc_dir} -L/usr/${triple}/lib")
else()
  set(CMAKE_C_COMPILER ${triple}-gcc-win32)
  set(CMAKE_CXX_COMPILER ${triple}-g++-win32)
endif()
