# The sanitized sub-build (unit tests and fuzzer under clang's sanitizers) and the static checks,
# all of whose tests join the native tree's CTest run.
option(NOTIFIER_CHECKS "Build the sanitized tests and fuzzer, and run the static checks" ON)
if(NOT NOTIFIER_CHECKS)
  return()
endif()

find_program(NOTIFIER_CLANGXX clang++ REQUIRED)
set(checks_dir ${CMAKE_SOURCE_DIR}/build/checks)
ExternalProject_Add(checks
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${checks_dir}
  CMAKE_ARGS
    -DCMAKE_CXX_COMPILER=${NOTIFIER_CLANGXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DNOTIFIER_SANITIZED=ON
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
file(WRITE ${CMAKE_BINARY_DIR}/CheckTests.cmake "subdirs(\"${checks_dir}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/CheckTests.cmake)

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/static ${CMAKE_BINARY_DIR}/tests/static)
