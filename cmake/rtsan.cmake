# RealtimeSanitizer build (-DTESSAPHON_RTSAN=ON, clang only): the core is instrumented so that
# every call of a `[[clang::nonblocking]]` function (Engine::process) is a real-time section in
# which allocations, frees, locks, waits and system calls abort the program with a report.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 20)
  message(FATAL_ERROR "TESSAPHON_RTSAN needs clang 20 or newer, e.g. CC=clang-22 CXX=clang++-22 "
                      "(found ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})")
endif()
# Line tables and frame pointers keep the reports readable at little cost.
target_compile_options(tessaphon_core PUBLIC -fsanitize=realtime -gline-tables-only -fno-omit-frame-pointer)
target_link_options(tessaphon_core PUBLIC -fsanitize=realtime)

# The LV2 plugin on the instrumented core, for its real-time test through a lilv host.
include(${CMAKE_CURRENT_LIST_DIR}/lv2.cmake OPTIONAL)
