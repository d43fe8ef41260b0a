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
