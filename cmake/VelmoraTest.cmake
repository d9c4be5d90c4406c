# velmora_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [NO_MAIN])
# NO_MAIN: the test brings its own main() (Qt tests that need an application object).
# Builds one GoogleTest executable and registers each of its tests with CTest.
# Every test runs in a fresh temporary folder (see tests/support/TestDir.h).
function(velmora_add_test)
  cmake_parse_arguments(T "NO_MAIN" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE velmora_test_support ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if("engine" IN_LIST T_LABELS)
    add_dependencies(velmora_engine_tests ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES TIMEOUT 300)
  # The discovery passes properties on as a flat list, which splits every
  # list-valued property (several labels, several environment variables).
  # So the list-valued ones are set by a script that CTest reads after the
  # discovered tests.
  set(env "QT_QPA_PLATFORM=offscreen;VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELMORA_BUILD_DIR=${CMAKE_BINARY_DIR}")
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  set(body "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES\n    ENVIRONMENT [==[${env}]==]")
  if(T_LABELS)
    string(APPEND body "\n    LABELS [==[${T_LABELS}]==]")
  endif()
  string(APPEND body ")\nendif()\n")
  file(WRITE "${script}" "${body}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
