# MinGW-w64, i686, gcc.
set(MINGW_ARCH i686)
set(MINGW_COMPILER gcc)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
