# kav_add_fuzz(NAME <name> SOURCES <files...> LIBS <libs...> SEEDS <dir>)
# A fuzz target: SOURCES define LLVMFuzzerTestOneInput. With KAV_FUZZ=ON (a clang build) it becomes
# the libFuzzer program <name>; in every test build a small driver runs each file of the seed
# directory through the entry point as the ctest test <name>_seeds, under the build's sanitizers.
option(KAV_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)
if(KAV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KAV_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  # Everything is instrumented for coverage, so the libraries under a target guide the fuzzer too.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
set(KAV_FUZZ_DRIVER ${CMAKE_CURRENT_LIST_DIR}/FuzzSeedDriver.cpp)

function(kav_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_SEEDS)
    message(FATAL_ERROR "kav_add_fuzz needs NAME, SOURCES and SEEDS")
  endif()
  get_filename_component(seeds ${F_SEEDS} ABSOLUTE)
  if(KAV_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  endif()
  if(KAV_BUILD_TESTS)
    add_executable(${F_NAME}_seeds ${F_SOURCES} ${KAV_FUZZ_DRIVER})
    target_link_libraries(${F_NAME}_seeds PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}_seeds COMMAND ${F_NAME}_seeds ${seeds})
    set_tests_properties(${F_NAME}_seeds PROPERTIES TIMEOUT 120 ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp;KAV_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  endif()
endfunction()
