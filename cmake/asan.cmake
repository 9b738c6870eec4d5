# Monkey-test build (-DTESSAPHON_ASAN=ON, build-asan): the program itself with AddressSanitizer
# and UndefinedBehaviorSanitizer on every part of ours (core, devices, window), plus the random
# driver of tests/e2e/monkey. Nothing else, so that the tree stays quick to build.
set(TESSAPHON_ASAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
# Line tables and frame pointers keep the reports readable; -O1 keeps the build short while the
# audio thread still keeps up with 48 kHz.
target_compile_options(tessaphon_core PUBLIC ${TESSAPHON_ASAN_FLAGS} -O1 -g1 -fno-omit-frame-pointer)
target_link_options(tessaphon_core PUBLIC ${TESSAPHON_ASAN_FLAGS})
include(${CMAKE_CURRENT_LIST_DIR}/io.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ui.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/app.cmake)
