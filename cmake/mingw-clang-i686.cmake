# MinGW-w64, i686, clang.
set(MINGW_ARCH i686)
set(MINGW_COMPILER clang)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
