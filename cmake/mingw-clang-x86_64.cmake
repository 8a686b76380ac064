# MinGW-w64, x86_64, clang.
set(MINGW_ARCH x86_64)
set(MINGW_COMPILER clang)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
