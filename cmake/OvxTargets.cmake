# ovx_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [RUN_SERIAL]
#              [PREFIX <text>])
# One GoogleTest executable, registered with CTest test by test. Tests run with the
# build folder as working directory; each test case gets at most 300 s. RUN_SERIAL keeps a heavy
# test (a whole external program) from running beside the others.
function(ovx_add_test name)
  cmake_parse_arguments(T "RUN_SERIAL" "PREFIX" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    OVX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OVX_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props TIMEOUT 300)
  if(T_LABELS)
    # The discovered tests' properties pass as one flat list, which would split a list of labels:
    # several labels reach each test as one, joined by "+" ("gui+sanitized").
    list(JOIN T_LABELS "+" labels)
    list(APPEND props LABELS "${labels}")
  endif()
  # Tests that play through a real-time audio server miss its deadlines when the rest of the suite
  # fills every core beside them: they run alone.
  if("audio" IN_LIST T_LABELS)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # The binaries that need a display, for the check that each fails without one where the test
  # command promised it (tests/tools/testcommand).
  if("gui" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY OVX_GUI_TESTS ${name})
  endif()
  # "sanitized": run again in the sanitizer build beside the all-modules suite (tools/test.sh),
  # which builds them all as ovx_sanitized_tests.
  if("sanitized" IN_LIST T_LABELS)
    if(NOT TARGET ovx_sanitized_tests)
      add_custom_target(ovx_sanitized_tests)
    endif()
    add_dependencies(ovx_sanitized_tests ${name})
  endif()
  # The thread-checking build: the checker's reports known not to be faults are suppressed
  # (tools/tsan.supp), beside any options the caller gives.
  if(OVX_TSAN)
    list(APPEND props ENVIRONMENT_MODIFICATION
         "TSAN_OPTIONS=string_append: suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
  endif()
  # PREFIX: put before every test's name (a binary that runs the tests of others again, built
  # otherwise, so that its results are told apart).
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# ovx_add_layer(<target> LINKS <targets...>)
# A layer folder's static library: every .cpp of the calling folder, headers included from the
# folder itself, the given layers below it linked publicly.
function(ovx_add_layer target)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${L_LINKS})
endfunction()
