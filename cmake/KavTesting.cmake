# kav_add_test(NAME name SOURCES ... [LIBS ...] [ENV VAR=value ...] [LABELS ...] [QT])
# One GoogleTest executable; each of its tests becomes a CTest test. QT: its files include the Qt
# widgets, whose headers are precompiled as well.
# Every test runs with QT_QPA_PLATFORM=offscreen, a private registry file and data directory,
# and KAV_DBCLI pointing at the built client library.
if(KAV_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The helpers the tests of every component share (tests/support); each test program gets them.
  add_library(kav_test_support INTERFACE)
  target_include_directories(kav_test_support INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../tests/support)
  target_link_libraries(kav_test_support INTERFACE GTest::gtest)
endif()

# kav_test_program_flags(target): test code is compiled without optimisation (the code under test
# keeps the build's own flags): a test file full of assertion macros costs a third of the time at
# -O0, and the sanitizers check it the same. GoogleTest's header, the heaviest include of every
# test file, is precompiled once per program, and the files of a program are compiled a few at a
# time as one unit; so names in a test file's unnamed namespace must not repeat another file's.
function(kav_test_program_flags target)
  target_compile_options(${target} PRIVATE -O0)
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
endfunction()

function(kav_add_test)
  if(NOT KAV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kav_test_support GTest::gtest GTest::gmock
    GTest::gtest_main)
  # The tests assign objects to themselves on purpose.
  target_compile_options(${T_NAME} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Wno-self-assign-overloaded>)
  kav_test_program_flags(${T_NAME})
  if(T_QT)
    kav_precompile_qt(${T_NAME})
  endif()
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "KAV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp"
    "KAV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "KAV_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "KAV_REGISTRY=${CMAKE_BINARY_DIR}/testtmp/${T_NAME}.reg"
    "KAV_DATA_DIR=${CMAKE_BINARY_DIR}/testtmp/${T_NAME}.data"
    "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/lsan.supp"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    ${T_ENV})
  # The client library is loaded at run time, never linked: make sure it is built first.
  list(APPEND env "KAV_DBCLI=${CMAKE_BINARY_DIR}/bin/libkavdbcli.so")
  # A list-valued ENVIRONMENT does not survive the discovery script (only its first item
  # arrives), so the tests run through env(1) with the variables on its command line.
  set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${env}")
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(JOIN T_LABELS "\\;" labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
