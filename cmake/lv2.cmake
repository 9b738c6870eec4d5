# The LV2 instrument: the bundle tessaphon.lv2 holds the plugin module (the same core library as
# the app and the renderer) and Turtle files that a small build-time program writes from the
# parameter catalogue and the factory presets, so no second copy of either exists.
pkg_check_modules(LV2 IMPORTED_TARGET lv2)
if(NOT LV2_FOUND)
  message(STATUS "lv2 headers not found (package lv2-dev): the plugin is not built")
  return()
endif()
include(GNUInstallDirs)

# The module is a shared object, so the core it links must be position independent.
set_target_properties(tessaphon_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(TESSAPHON_LV2_BUNDLE ${PROJECT_BINARY_DIR}/lv2/tessaphon.lv2)
set(TESSAPHON_LV2_INSTALL_DIR lib/lv2/tessaphon.lv2)

# Port layout and Turtle text: shared by the plugin, the generator and the tests.
add_library(tessaphon_lv2_layout STATIC src/lv2/port_layout.cpp src/lv2/ttl_writer.cpp)
set_target_properties(tessaphon_lv2_layout PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(tessaphon_lv2_layout PUBLIC tessaphon_core PkgConfig::LV2)

add_executable(tessaphon-lv2-ttl src/lv2/ttl_main.cpp)
target_link_libraries(tessaphon-lv2-ttl PRIVATE tessaphon_lv2_layout)
set(_tessaphon_ttl ${TESSAPHON_LV2_BUNDLE}/manifest.ttl ${TESSAPHON_LV2_BUNDLE}/tessaphon.ttl ${TESSAPHON_LV2_BUNDLE}/presets.ttl)
add_custom_command(OUTPUT ${_tessaphon_ttl}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSAPHON_LV2_BUNDLE}
  COMMAND tessaphon-lv2-ttl ${TESSAPHON_LV2_BUNDLE}
  DEPENDS tessaphon-lv2-ttl
  COMMENT "Writing the LV2 bundle's Turtle files from the parameter catalogue" VERBATIM)
add_custom_target(tessaphon_lv2_ttl ALL DEPENDS ${_tessaphon_ttl})

# MPE decoding is the MIDI input's own (a pure function of the messages), built in here too.
add_library(tessaphon_lv2 MODULE src/lv2/plugin.cpp src/lv2/plugin_state.cpp src/lv2/plugin_entry.cpp
            src/midi_in/mpe.cpp)
target_link_libraries(tessaphon_lv2 PRIVATE tessaphon_lv2_layout)
# Only the descriptor leaves the module: the core's symbols must not meet another plugin's.
target_link_options(tessaphon_lv2 PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/lv2/exports.map)
if(NOT TESSAPHON_RTSAN)
  target_link_options(tessaphon_lv2 PRIVATE -Wl,--no-undefined)
endif()
set_target_properties(tessaphon_lv2 PROPERTIES PREFIX "" OUTPUT_NAME tessaphon
  LIBRARY_OUTPUT_DIRECTORY ${TESSAPHON_LV2_BUNDLE}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/lv2/exports.map)
add_dependencies(tessaphon_lv2 tessaphon_lv2_ttl)

install(TARGETS tessaphon_lv2 LIBRARY DESTINATION ${TESSAPHON_LV2_INSTALL_DIR} COMPONENT lv2)
install(FILES ${_tessaphon_ttl} DESTINATION ${TESSAPHON_LV2_INSTALL_DIR} COMPONENT lv2)

# The UI: a small module in the bundle that opens the Tessaphon window as a process of its own
# (`tessaphon --plugin-ui`) and links it to the plugin through the LV2 UI port protocol. The
# link's messages and the window's side of it are shared with the program. Not in the
# sanitizer tree, which builds the plugin for its real-time test only.
if(TESSAPHON_RTSAN)
  return()
endif()
add_library(tessaphon_lv2_link STATIC src/lv2/ui_link/link_message.cpp src/lv2/ui_link/link_channel.cpp
            src/lv2/ui_link/window_mirror.cpp src/lv2/ui_module/window_process.cpp)
set_target_properties(tessaphon_lv2_link PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(tessaphon_lv2_link PUBLIC tessaphon_lv2_layout)

add_library(tessaphon_lv2_ui MODULE src/lv2/ui_module/ui_module.cpp src/lv2/ui_module/ui_entry.cpp)
target_link_libraries(tessaphon_lv2_ui PRIVATE tessaphon_lv2_link)
target_compile_definitions(tessaphon_lv2_ui PRIVATE TESSAPHON_INSTALL_BINDIR="${CMAKE_INSTALL_FULL_BINDIR}")
target_link_options(tessaphon_lv2_ui PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/src/lv2/ui_module/exports.map
                    -Wl,--no-undefined)
set_target_properties(tessaphon_lv2_ui PROPERTIES PREFIX "" OUTPUT_NAME tessaphon_ui
  LIBRARY_OUTPUT_DIRECTORY ${TESSAPHON_LV2_BUNDLE}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/lv2/ui_module/exports.map)
add_dependencies(tessaphon_lv2_ui tessaphon_lv2_ttl)
install(TARGETS tessaphon_lv2_ui LIBRARY DESTINATION ${TESSAPHON_LV2_INSTALL_DIR} COMPONENT lv2)

if(TARGET tessaphon_ui AND TARGET tessaphon)
  file(GLOB TESSAPHON_PLUGIN_UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/plugin_ui/*.cpp)
  target_sources(tessaphon_ui PRIVATE ${TESSAPHON_PLUGIN_UI_SOURCES})
  target_link_libraries(tessaphon_ui PUBLIC tessaphon_lv2_link)
  target_compile_definitions(tessaphon PRIVATE TESSAPHON_PLUGIN_UI=1)
endif()
