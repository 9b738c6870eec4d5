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

# The LV2 plugin through the lilv test host (when the plugin is built in this tree, see
# cmake/rtsan.cmake). The host exports the sanitizer's runtime to the plugin module it loads.
if(TARGET tessaphon_lv2)
  pkg_check_modules(LILV IMPORTED_TARGET lilv-0)
  if(LILV_FOUND)
    add_executable(tessaphon_lv2_rtsan_tests ${CMAKE_CURRENT_LIST_DIR}/lv2_rtsan_test.cpp
                   ${PROJECT_SOURCE_DIR}/tests/lv2/lv2_host.cpp)
    target_include_directories(tessaphon_lv2_rtsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/lv2)
    target_link_libraries(tessaphon_lv2_rtsan_tests PRIVATE tessaphon_lv2_layout PkgConfig::LILV GTest::gtest GTest::gtest_main)
    target_link_options(tessaphon_lv2_rtsan_tests PRIVATE -rdynamic)
    target_compile_definitions(tessaphon_lv2_rtsan_tests PRIVATE TESSAPHON_NO_ALLOC_HOOK
      TESSAPHON_CMAKE_COMMAND="${CMAKE_COMMAND}" TESSAPHON_BUILD_DIR="${PROJECT_BINARY_DIR}")
    add_dependencies(tessaphon_lv2_rtsan_tests tessaphon_lv2)
    # Built with the engine's real-time tests (the one target the test script builds here).
    add_dependencies(tessaphon_rtsan_tests tessaphon_lv2_rtsan_tests)
    gtest_discover_tests(tessaphon_lv2_rtsan_tests TEST_PREFIX "rtsan." DISCOVERY_TIMEOUT 120
      PROPERTIES LABELS rtsan TIMEOUT 300 ENVIRONMENT "RTSAN_OPTIONS=${_rtsan_options}")
  endif()
endif()
