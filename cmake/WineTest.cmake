# Tests that run under Wine, each in a Wine session of its own: an X server, a desktop with
# taskbar and tray, and a prefix copied from the run's template (fixture "wine"), all ended when
# the test ends. Cases therefore run side by side, and each may change its own desktop (its size,
# its scaling) or its prefix without reaching another.
#   notifier_wine_test(NAME COMMAND command... [TIMEOUT seconds] [COST seconds] [PROCESSORS n]
#                      [FIXTURES fixture...] [WORK_AREA x,y,width,height])
# A command that starts with an executable target runs through the emulator, which starts the
# session; any other command (a script) runs inside a session that tests/wine/session.sh starts
# in NOTIFIER_WINE_SESSION/NAME, so that the script may restart it. COST is the test's expected
# length, so that the long ones start first. WORK_AREA gives the case a session without a Wine
# desktop, on an X screen whose root announces that work area (tests/wine/session.sh). NOTIFIER_WINE_CASE, the test's name in its
# environment, names its session's folder and marks every process of the case, the detached
# ones of Wine among them, for tests/times.sh.
function(notifier_wine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;COST;PROCESSORS;WORK_AREA" "COMMAND;FIXTURES")
  list(GET arg_COMMAND 0 first)
  set(command ${arg_COMMAND})
  if(NOT TARGET ${first})
    set(command bash ${CMAKE_SOURCE_DIR}/tests/wine/session.sh run ${NOTIFIER_WINE_SESSION}/${name}
      ${NOTIFIER_WINE_KEEPER} ${NOTIFIER_WINE_TEMPLATE} ${command})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  if(NOT arg_PROCESSORS)
    set(arg_PROCESSORS 1)
  endif()
  set(environment NOTIFIER_WINE_CASE=${name})
  if(arg_WORK_AREA)
    list(APPEND environment NOTIFIER_WINE_WORK_AREA=${arg_WORK_AREA})
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED "wine;${arg_FIXTURES}"
    ENVIRONMENT "${environment}"
    TIMEOUT ${arg_TIMEOUT}
    PROCESSORS ${arg_PROCESSORS})
  if(arg_COST)
    set_tests_properties(${name} PROPERTIES COST ${arg_COST})
  endif()
endfunction()
