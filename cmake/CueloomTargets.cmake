# Helpers that turn the files of a folder into targets, so adding a source, a test or a benchmark
# never needs an edit of a shared list.

# cueloom_layer_library(<target> <dir> LIBS <libs...>): a static library of every .cpp in <dir>.
function(cueloom_layer_library target dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# Every test ends within a time-out: CTest stops a test that runs longer and reports it as timed out,
# so no test can hold up a run. A test program whose source holds a line
#   // test-timeout: <seconds>
# gets that limit instead (a test that needs longer says so beside its code). The Xvfb tests' default
# also covers their server and window manager coming up under load.
set(CUELOOM_TEST_TIMEOUT 120 CACHE STRING "Seconds a test may run before CTest stops it")
set(CUELOOM_XVFB_TEST_TIMEOUT 240 CACHE STRING "Seconds an Xvfb test may run before CTest stops it")

# No test reaches a D-Bus session bus it did not start. Without an address libdbus launches a bus by
# itself (a fork from a threaded process, which can deadlock, under the sanitizers for one), and with
# the user's address a test would talk to the user's own services. This address names a socket that
# does not exist, so every connection is refused at once; a test that needs a bus runs inside a script
# that starts a private dbus-daemon and names that one instead (tests/services/secret-service-session.sh).
set(CUELOOM_NO_SESSION_BUS "unix:path=/nonexistent/cueloom-tests-have-no-session-bus")

# cueloom_test_program(<target>): the include folders and definitions every test program shares.
function(cueloom_test_program target)
  target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    CUELOOM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    CUELOOM_SHARED_DIR="${CUELOOM_SHARED_DIR}"
    CUELOOM_BINARY_DIR="${CMAKE_BINARY_DIR}"
    CUELOOM_NO_SESSION_BUS="${CUELOOM_NO_SESSION_BUS}")
endfunction()

# cueloom_discover_tests(<target> <source> LABELS <labels...> [ENVIRONMENT <var=value...>]
#                        [TIMEOUT <seconds>]): CTest runs each GoogleTest test of the program (listed
# just before a run) with the labels, the environment (and no session bus), and the time-out: the
# given one, else the default, unless the source names its own.
function(cueloom_discover_tests target source)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  set(timeout ${CUELOOM_TEST_TIMEOUT})
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  file(STRINGS "${source}" own REGEX "^// test-timeout: [0-9]+$")
  if(own)
    string(REGEX REPLACE "^// test-timeout: " "" timeout "${own}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  # The discovery writes the properties it is given out as a flat list, which splits every list value
  # (two labels, two variables); so they are set here, on the list of tests the discovery made, by a
  # file CTest reads after the discovery's own.
  set(environment "DBUS_SESSION_BUS_ADDRESS=${CUELOOM_NO_SESSION_BUS}" ${ARG_ENVIRONMENT})
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${properties}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES TIMEOUT ${timeout}\n"
    "    LABELS [==[${ARG_LABELS}]==] ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
endfunction()

# cueloom_add_tests(<layer> LIBS <libs...> [SOURCES <files...>] [ENVIRONMENT <var=value...>]
#                   [LABELS <labels...>]): one GoogleTest program per tests/<layer>/*_test.cpp, each
# with the layer's support/*.cpp and the given extra sources (a main of its own, for instance). Its
# tests carry the layer's label and the given ones.
function(cueloom_add_tests layer)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;ENVIRONMENT;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/*_test.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/support/*.cpp")
  foreach(test_source ${tests})
    get_filename_component(name "${test_source}" NAME_WE)
    set(target "${layer}_${name}")
    add_executable(${target} ${test_source} ${support} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    cueloom_test_program(${target})
    cueloom_discover_tests(${target} "${test_source}" LABELS ${layer} ${ARG_LABELS} ENVIRONMENT ${ARG_ENVIRONMENT})
  endforeach()
endfunction()

# cueloom_add_xvfb_tests(<layer> LIBS <libs...> [SOURCES <files...>] [ENVIRONMENT <var=value...>]):
# the tests that need a real X server (a real drag and drop, the window manager's stacking, focus and
# desktop states). One GoogleTest program per tests/<layer>/xvfb/*_test.cpp, built as cueloom_add_tests
# builds them (target <layer>_xvfb_<name>). CTest runs each of its tests inside
# tests/support/xvfb-session.sh: a private Xvfb of its own (1920 x 1200, 24 bit) on a display the
# server picks, so these tests run in parallel with each other and with everything else; the test sees
# DISPLAY, XAUTHORITY and QT_QPA_PLATFORM=xcb, and every process the script started is stopped by its
# own id afterwards. A source that holds the line
#   // xvfb-session: window-manager
# also gets openbox on its display. Processes a test starts itself (a second program to drop on, say)
# are the test's to stop, by their own ids. The tests carry their layer's label and "xvfb":
# `ctest -L xvfb` runs only them, `ctest -LE xvfb` all the others.
function(cueloom_add_xvfb_tests layer)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;ENVIRONMENT" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/xvfb/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  find_program(CUELOOM_BASH bash REQUIRED)
  set(session "${CMAKE_SOURCE_DIR}/tests/support/xvfb-session.sh")
  foreach(test_source ${tests})
    get_filename_component(name "${test_source}" NAME_WE)
    set(target "${layer}_xvfb_${name}")
    add_executable(${target} ${test_source} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    cueloom_test_program(${target})
    file(STRINGS "${test_source}" wants_manager REGEX "^// xvfb-session: window-manager$")
    set(runner "${CUELOOM_BASH};${session}")
    if(wants_manager)
      list(APPEND runner "--window-manager")
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
    cueloom_discover_tests(${target} "${test_source}" LABELS ${layer} xvfb ENVIRONMENT ${ARG_ENVIRONMENT}
      TIMEOUT ${CUELOOM_XVFB_TEST_TIMEOUT})
  endforeach()
endfunction()
