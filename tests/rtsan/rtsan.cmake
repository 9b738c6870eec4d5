# The real-time tests under RealtimeSanitizer (configured with -DTESSAPHON_RTSAN=ON and clang;
# see cmake/rtsan.cmake). Only this binary and the core exist in that tree. Label "rtsan".
add_executable(tessaphon_rtsan_tests ${CMAKE_CURRENT_LIST_DIR}/engine_rtsan_test.cpp)
target_include_directories(tessaphon_rtsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tessaphon_rtsan_tests PRIVATE tessaphon_core GTest::gtest GTest::gtest_main)

# Reports name functions and lines when a symbolizer is around; any report fails the test
# (the sanitizer exits with a non-zero code at the first one).
set(_rtsan_options "halt_on_error=1")
find_program(TESSAPHON_LLVM_SYMBOLIZER NAMES llvm-symbolizer-22 llvm-symbolizer)
if(TESSAPHON_LLVM_SYMBOLIZER)
  string(APPEND _rtsan_options ":external_symbolizer_path=${TESSAPHON_LLVM_SYMBOLIZER}")
endif()
gtest_discover_tests(tessaphon_rtsan_tests TEST_PREFIX "rtsan." DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS rtsan TIMEOUT 300 ENVIRONMENT "RTSAN_OPTIONS=${_rtsan_options}")
