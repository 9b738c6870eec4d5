# The window: Dear ImGui on GLFW and OpenGL 3. Debian's static libimgui already holds
# the GLFW, OpenGL3 and FreeType backends; pkg-config adds stb, we add FreeType.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW3 REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(OpenGL REQUIRED)

file(GLOB_RECURSE TESSAPHON_UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp)
# The plugin-UI mode needs the LV2 port layout: cmake/lv2.cmake adds it when the plugin is built.
list(FILTER TESSAPHON_UI_SOURCES EXCLUDE REGEX "/src/ui/plugin_ui/")
add_library(tessaphon_ui STATIC ${TESSAPHON_UI_SOURCES})
target_link_libraries(tessaphon_ui PUBLIC tessaphon_io tessaphon_core PkgConfig::IMGUI PkgConfig::GLFW3
  PkgConfig::FREETYPE OpenGL::GL ${CMAKE_DL_LIBS})
