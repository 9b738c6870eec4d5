# The lock-free pieces and the writer thread under ThreadSanitizer: a separate test binary built
# from the same tests and the sources they need, registered with the CTest label "tsan".
if(TESSAPHON_TSAN)
  set(_src ${PROJECT_SOURCE_DIR}/src)
  set(_tests ${PROJECT_SOURCE_DIR}/tests)
  file(GLOB TESSAPHON_TSAN_TESTS CONFIGURE_DEPENDS ${_tests}/rt/*_test.cpp)
  list(APPEND TESSAPHON_TSAN_TESTS ${_tests}/record/writer_test.cpp)
  file(GLOB TESSAPHON_TSAN_SOURCES CONFIGURE_DEPENDS ${_src}/rt/*.cpp ${_src}/record/*.cpp)

  add_executable(tessaphon_tsan_tests ${TESSAPHON_TSAN_TESTS} ${TESSAPHON_TSAN_SOURCES})
  target_include_directories(tessaphon_tsan_tests PRIVATE ${_src} ${_tests})
  target_compile_options(tessaphon_tsan_tests PRIVATE -fsanitize=thread -g -O1)
  target_link_options(tessaphon_tsan_tests PRIVATE -fsanitize=thread)
  target_link_libraries(tessaphon_tsan_tests PRIVATE GTest::gtest GTest::gtest_main Boost::headers
    PkgConfig::SNDFILE Threads::Threads)
  gtest_discover_tests(tessaphon_tsan_tests TEST_PREFIX "tsan." DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS tsan TIMEOUT 300 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${_tests}/tsan/tsan.supp")
endif()
