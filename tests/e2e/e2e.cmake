# End-to-end tests of the audio and MIDI side against real sound servers that the tests start
# and stop themselves (PulseAudio null sink, JACK dummy driver), plus the program's start-up
# without any server. Label "e2e".
if(TARGET tessaphon_io)
  add_executable(tessaphon_io_driver ${CMAKE_CURRENT_LIST_DIR}/io_driver.cpp)
  target_include_directories(tessaphon_io_driver PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tessaphon_io_driver PRIVATE tessaphon_io tessaphon_core)
  if(TARGET tessaphon_ui)
    # The program's command line and settings file, for the device-choice tests.
    target_link_libraries(tessaphon_io_driver PRIVATE tessaphon_ui)
  endif()

  file(GLOB TESSAPHON_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_e2e_test.cpp)
  add_executable(tessaphon_e2e_tests ${TESSAPHON_E2E_TESTS})
  target_include_directories(tessaphon_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tessaphon_e2e_tests PRIVATE GTest::gtest GTest::gtest_main PkgConfig::RTMIDI PkgConfig::SNDFILE Threads::Threads)
  if(TARGET tessaphon_ui)
    # The control and panel tables, for the layout test's list of knobs per tab.
    target_link_libraries(tessaphon_e2e_tests PRIVATE tessaphon_ui)
  endif()
  add_dependencies(tessaphon_e2e_tests tessaphon_io_driver)
  set(_e2e_defs TESSAPHON_IO_DRIVER="$<TARGET_FILE:tessaphon_io_driver>")
  if(TARGET tessaphon)
    add_dependencies(tessaphon_e2e_tests tessaphon)
    list(APPEND _e2e_defs TESSAPHON_APP="$<TARGET_FILE:tessaphon>")
  endif()
  list(APPEND _e2e_defs TESSAPHON_SHOT_DIR="${CMAKE_BINARY_DIR}/shots")
  target_compile_definitions(tessaphon_e2e_tests PRIVATE ${_e2e_defs})
  gtest_discover_tests(tessaphon_e2e_tests TEST_PREFIX "e2e." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS e2e TIMEOUT 60 RUN_SERIAL TRUE)
endif()

# The monkey driver, for the long scripted runs against this build.
include(${CMAKE_CURRENT_LIST_DIR}/monkey.cmake)
