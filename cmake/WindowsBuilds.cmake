# The Windows program is built twice from the same sources, each with its own MinGW toolchain,
# as sub-builds of the native tree: the host tools they need are built here first.
include(ExternalProject)

set(NOTIFIER_COMPILER gcc CACHE STRING "MinGW compiler family for the Windows builds: gcc or clang")
set(windows_builds win32 i686 win64 x86_64)
# gcc's builds are the ones the docs name; clang's sit beside them.
if(NOTIFIER_COMPILER STREQUAL "gcc")
  set(build_root ${CMAKE_SOURCE_DIR}/build)
else()
  set(build_root ${CMAKE_SOURCE_DIR}/build/${NOTIFIER_COMPILER})
endif()

set(test_dirs "")
while(windows_builds)
  list(POP_FRONT windows_builds name arch)
  set(dir ${build_root}/${name})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-${NOTIFIER_COMPILER}-${arch}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DNOTIFIER_BUILD_NAME=${name}
      -DNOTIFIER_DEFCHECK=$<TARGET_FILE:defcheck>
      -DNOTIFIER_ICONTOOL=$<TARGET_FILE:icontool>
      -DNOTIFIER_WINE_SESSION=${wine_session}
      -DNOTIFIER_WINE_KEEPER=${CMAKE_BINARY_DIR}/tests/wine/keeper.exe
      -DNOTIFIER_WINE_TEMPLATE=${wine_template}
      -DNOTIFIER_RELEASE_EXE=${build_root}/win32/Notifier.exe
      -DNOTIFIER_DIST_EXE=${NOTIFIER_DIST_CHECK}/unpacked/Notifier.exe
      -DNOTIFIER_DIST_SIGNED=${NOTIFIER_DIST_SIGNED}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON
    DEPENDS defcheck icontool)
  string(APPEND test_dirs " \"${dir}\"")
endwhile()

# One CTest run covers the native tests and both Windows builds' tests.
file(WRITE ${CMAKE_BINARY_DIR}/WindowsTests.cmake "subdirs(${test_dirs})\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/WindowsTests.cmake)
