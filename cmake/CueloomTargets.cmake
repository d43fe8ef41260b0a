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

# cueloom_add_tests(<layer> LIBS <libs...> [SOURCES <files...>] [ENVIRONMENT <var=value...>]
#                   [LABELS <labels...>]): one GoogleTest program per tests/<layer>/*_test.cpp, each
# with the layer's support/*.cpp and the given extra sources (a main of its own, for instance).
function(cueloom_add_tests layer)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES;ENVIRONMENT;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/*_test.cpp")
  file(GLOB support CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/${layer}/support/*.cpp")
  foreach(test_source ${tests})
    get_filename_component(name "${test_source}" NAME_WE)
    set(target "${layer}_${name}")
    add_executable(${target} ${test_source} ${support} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE
      CUELOOM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
      CUELOOM_SHARED_DIR="${CUELOOM_SHARED_DIR}"
      CUELOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" LABELS "${layer};${ARG_LABELS}")
  endforeach()
endfunction()

# cueloom_add_xvfb_tests(<layer> LIBS <libs...> [SOURCES <files...>] [ENVIRONMENT <var=value...>]):
# the tests that need a real X server (a real drag and drop, the window manager's stacking, focus and
# desktop states). One GoogleTest program per tests/<layer>/xvfb/*_test.cpp, built as cueloom_add_tests
# builds them (target <layer>_xvfb_<name>). CTest runs each of its tests, and the listing of its tests,
# inside tests/support/xvfb-session.sh: a private Xvfb of its own (1920 x 1200, 24 bit) on a display the
# server picks, so these tests run in parallel with each other and with everything else; the test sees
# DISPLAY, XAUTHORITY and QT_QPA_PLATFORM=xcb, and every process the script started is stopped by its
# own id afterwards. A source that holds the line
#   // xvfb-session: window-manager
# also gets openbox on its display. Processes a test starts itself (a second program to drop on, say)
# are the test's to stop, by their own ids. The tests carry the label "xvfb": `ctest -L xvfb` runs only
# them, `ctest -LE xvfb` all the others. ENVIRONMENT takes one variable.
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
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE
      CUELOOM_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
      CUELOOM_SHARED_DIR="${CUELOOM_SHARED_DIR}"
      CUELOOM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    file(STRINGS "${test_source}" wants_manager REGEX "^// xvfb-session: window-manager$")
    set(runner "${CUELOOM_BASH};${session}")
    if(wants_manager)
      list(APPEND runner "--window-manager")
    endif()
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${runner}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${test_source}")
    # One label: the discovery writes the properties out as a flat list, which splits a list value.
    set(properties LABELS xvfb)
    if(ARG_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 30 PROPERTIES ${properties})
  endforeach()
endfunction()
