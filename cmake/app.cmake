# The program itself.
add_executable(tessaphon ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(tessaphon PRIVATE tessaphon_ui tessaphon_io tessaphon_core)
target_compile_definitions(tessaphon PRIVATE TESSAPHON_VERSION="${PROJECT_VERSION}")
