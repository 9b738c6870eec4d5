# The plugin through a lilv host (tessaphon_lv2_tests): every test installs the bundle into a
# scratch prefix with `cmake --install --component lv2` and loads it from there. The tools and
# jalv on a private JACK server are exercised from the same binary. Label "lv2".
if(NOT TARGET tessaphon_lv2)
  return()
endif()
pkg_check_modules(LILV IMPORTED_TARGET lilv-0)
if(NOT LILV_FOUND)
  message(STATUS "lilv not found (package liblilv-dev): the plugin's host tests are not built")
  return()
endif()
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

file(GLOB TESSAPHON_LV2_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(NOT TARGET PkgConfig::RTMIDI)
  list(FILTER TESSAPHON_LV2_TESTS EXCLUDE REGEX "lv2_tools_test")
endif()
add_executable(tessaphon_lv2_tests ${TESSAPHON_LV2_TESTS} ${CMAKE_CURRENT_LIST_DIR}/lv2_host.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../support/alloc_hook.cpp)
target_include_directories(tessaphon_lv2_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/.. ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tessaphon_lv2_tests PRIVATE tessaphon_lv2_link PkgConfig::LILV PkgConfig::SNDFILE ${CMAKE_DL_LIBS}
                      GTest::gtest GTest::gtest_main Threads::Threads)
if(TARGET PkgConfig::RTMIDI)
  # jalv's MIDI comes from a JACK port of the test's own.
  target_link_libraries(tessaphon_lv2_tests PRIVATE PkgConfig::RTMIDI)
endif()
add_dependencies(tessaphon_lv2_tests tessaphon_lv2 tessaphon_lv2_ui)
if(TARGET tessaphon)
  # The UI module starts the program as the plugin's window.
  add_dependencies(tessaphon_lv2_tests tessaphon)
  target_compile_definitions(tessaphon_lv2_tests PRIVATE TESSAPHON_APP_EXE="$<TARGET_FILE:tessaphon>")
endif()
target_compile_definitions(tessaphon_lv2_tests PRIVATE
  TESSAPHON_CMAKE_COMMAND="${CMAKE_COMMAND}" TESSAPHON_BUILD_DIR="${PROJECT_BINARY_DIR}"
  TESSAPHON_SHOT_DIR="${PROJECT_BINARY_DIR}/shots")
if(TARGET tessaphon-render)
  add_dependencies(tessaphon_lv2_tests tessaphon-render)
  target_compile_definitions(tessaphon_lv2_tests PRIVATE TESSAPHON_RENDER_EXE="$<TARGET_FILE:tessaphon-render>")
endif()
gtest_discover_tests(tessaphon_lv2_tests TEST_PREFIX "lv2." TEST_FILTER "-Lv2Jalv.*:Lv2UiWindow.*" DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS lv2 TIMEOUT 300)
# jalv on a JACK server of its own and the plugin's window on a private X display, end-to-end
# tests like the others (label "e2e"): one at a time.
gtest_discover_tests(tessaphon_lv2_tests TEST_PREFIX "lv2." TEST_FILTER "Lv2Jalv.*:Lv2UiWindow.*" DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE)
