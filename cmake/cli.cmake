# tessaphon-render: the offline renderer and patch-code tool.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# Everything but main, so the tests can call the argument parser and patch loading directly.
add_library(tessaphon_cli_lib STATIC
  src/cli/cli_args.cpp src/cli/describe_cmd.cpp src/cli/events.cpp src/cli/patch_source.cpp src/cli/render_plan.cpp src/cli/wav_file.cpp
  src/cli/predict_cmd.cpp src/cli/match_cmd.cpp src/cli/signal_cleanup.cpp src/cli/tuning_option.cpp)
target_link_libraries(tessaphon_cli_lib PUBLIC tessaphon_core PkgConfig::SNDFILE)

add_executable(tessaphon-render src/cli/main.cpp)
set_source_files_properties(src/cli/main.cpp PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(tessaphon-render PRIVATE tessaphon_cli_lib)

# The test binary is defined later (tests/); link it to the renderer library once it exists.
function(tessaphon_link_cli_tests)
  if(TARGET tessaphon_tests)
    target_link_libraries(tessaphon_tests PRIVATE tessaphon_cli_lib)
    add_dependencies(tessaphon_tests tessaphon-render)
    target_compile_definitions(tessaphon_tests PRIVATE TESSAPHON_RENDER_EXE="$<TARGET_FILE:tessaphon-render>")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessaphon_link_cli_tests)
