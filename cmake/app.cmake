# The program itself.
add_executable(tessaphon ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(tessaphon PRIVATE tessaphon_io tessaphon_core)
foreach(optional_lib tessaphon_ui)
  if(TARGET ${optional_lib})
    target_link_libraries(tessaphon PRIVATE ${optional_lib})
  endif()
endforeach()
