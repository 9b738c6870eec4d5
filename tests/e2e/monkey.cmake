# The monkey test's driver (tests/e2e/monkey): the program under a seeded random hand in a
# private X display with a private sound server. In the sanitizer tree (build-asan) it runs the
# instrumented program for a short while (label "monkey"); anywhere else it is only built, for
# scripts/monkey.sh and scripts/soak-window.sh.
add_executable(tessaphon_monkey ${CMAKE_CURRENT_LIST_DIR}/monkey/monkey_main.cpp)
target_include_directories(tessaphon_monkey PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The library reader (to check what the hand saved); in build-asan it carries the sanitizers too.
target_link_libraries(tessaphon_monkey PRIVATE tessaphon_core)
if(TESSAPHON_ASAN AND TARGET tessaphon)
  add_test(NAME monkey.short COMMAND tessaphon_monkey --app $<TARGET_FILE:tessaphon> --seconds 75)
  set_tests_properties(monkey.short PROPERTIES LABELS monkey TIMEOUT 400 SKIP_RETURN_CODE 77)
endif()
