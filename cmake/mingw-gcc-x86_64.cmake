# MinGW-w64, x86_64, gcc.
set(MINGW_ARCH x86_64)
set(MINGW_COMPILER gcc)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
