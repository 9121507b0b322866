# kav_add_fuzz(NAME <name> SOURCES <files...> LIBS <libs...> SEEDS <dir> [DEPENDS <targets...>]
#              [DEFINITIONS <definitions...>])
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput. With KAV_FUZZ=ON (a clang build) it becomes
# the libFuzzer program <name>, and the ctest test <name>_run (label "fuzz") fuzzes it for
# KAV_FUZZ_SECONDS from its seeds, keeping what it finds in the build's fuzz-corpus/<name> (a fixed
# random seed, so a run that fails fails again on the same code; fuzz longer by hand); in
# every test build a small driver runs each file of the seed directory through the entry point as
# the ctest test <name>_seeds, under the build's sanitizers. DEPENDS: targets the program loads at
# run time (built first). Call it unguarded: without KAV_FUZZ and the tests it adds nothing.
option(KAV_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)
set(KAV_FUZZ_SECONDS 5 CACHE STRING "Seconds of each fuzz target's short run (ctest -L fuzz)")
if(KAV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KAV_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  # Everything is instrumented for coverage, so the libraries under a target guide the fuzzer too.
  # The undefined-behaviour checks include "function": a call through a pointer of another type
  # than the function's own stops the run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  enable_testing()
  # All fuzz programs, for a build of nothing else.
  add_custom_target(kav_fuzz)
endif()
# The seed driver is the same for every target: compiled once.
if(KAV_BUILD_TESTS)
  add_library(kav_fuzz_seed_driver OBJECT ${CMAKE_CURRENT_LIST_DIR}/FuzzSeedDriver.cpp)
endif()

function(kav_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS" "SOURCES;LIBS;DEPENDS;DEFINITIONS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_SEEDS)
    message(FATAL_ERROR "kav_add_fuzz needs NAME, SOURCES and SEEDS")
  endif()
  get_filename_component(seeds ${F_SEEDS} ABSOLUTE)
  set(env
    "ASAN_OPTIONS=detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp"
    "KAV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  set(targets)
  if(KAV_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_dependencies(kav_fuzz ${F_NAME})
    list(APPEND targets ${F_NAME})
    # New inputs go to a corpus of the build; the seed directory is only read.
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    file(MAKE_DIRECTORY ${corpus} ${artifacts} ${CMAKE_BINARY_DIR}/testtmp)
    add_test(NAME ${F_NAME}_run COMMAND ${F_NAME} -max_total_time=${KAV_FUZZ_SECONDS} -timeout=60
      -seed=1 -artifact_prefix=${artifacts}/${F_NAME}- ${corpus} ${seeds})
    set_tests_properties(${F_NAME}_run PROPERTIES LABELS fuzz TIMEOUT 300 ENVIRONMENT "${env}")
  endif()
  if(KAV_BUILD_TESTS)
    add_executable(${F_NAME}_seeds ${F_SOURCES} $<TARGET_OBJECTS:kav_fuzz_seed_driver>)
    list(APPEND targets ${F_NAME}_seeds)
    add_test(NAME ${F_NAME}_seeds COMMAND ${F_NAME}_seeds ${seeds})
    set_tests_properties(${F_NAME}_seeds PROPERTIES TIMEOUT 120 ENVIRONMENT "${env}")
  endif()
  foreach(t IN LISTS targets)
    target_link_libraries(${t} PRIVATE ${F_LIBS})
    target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    if(F_DEFINITIONS)
      target_compile_definitions(${t} PRIVATE ${F_DEFINITIONS})
    endif()
    if(F_DEPENDS)
      add_dependencies(${t} ${F_DEPENDS})
    endif()
  endforeach()
endfunction()
