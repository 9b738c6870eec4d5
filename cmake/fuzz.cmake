# Fuzzing build (-DTESSAPHON_FUZZ=ON, clang only): libFuzzer targets for every reader of outside
# input, with AddressSanitizer and UndefinedBehaviorSanitizer. The core is instrumented for
# coverage; each target in fuzz/ checks invariants and aborts on the first violation.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  message(FATAL_ERROR "TESSAPHON_FUZZ needs clang with libFuzzer, e.g. CC=clang-22 CXX=clang++-22 "
                      "(found ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION})")
endif()
set(TESSAPHON_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
target_compile_options(tessaphon_core PUBLIC -fsanitize=fuzzer-no-link ${TESSAPHON_FUZZ_SANITIZERS}
  -gline-tables-only -fno-omit-frame-pointer)
target_link_options(tessaphon_core PUBLIC ${TESSAPHON_FUZZ_SANITIZERS})
# libstdc++ 12's std::stable_sort calls its own deprecated get_temporary_buffer, which clang reports.
target_compile_options(tessaphon_core PUBLIC -Wno-deprecated-declarations)
