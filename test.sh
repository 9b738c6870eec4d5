#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then the
# real-time tests again under clang's RealtimeSanitizer (build-rtsan, label "rtsan"), then
# every fuzz target for 15 s under ASan and UBSan (build-fuzz, label "fuzz"; longer runs:
# fuzz/run.sh, see fuzz/README.md), then the monkey test: the program built with ASan and UBSan
# (build-asan) under a random hand for a minute (label "monkey"; longer: scripts/monkey.sh).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
(cd build && ctest --output-on-failure -j "$(nproc)")

if command -v clang++-22 >/dev/null 2>&1; then
  CC=clang-22 CXX=clang++-22 cmake -S . -B build-rtsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAPHON_RTSAN=ON
  cmake --build build-rtsan --target tessaphon_rtsan_tests
  ctest --test-dir build-rtsan -L rtsan --no-tests=error --output-on-failure -j "$(nproc)"
  CC=clang-22 CXX=clang++-22 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAPHON_FUZZ=ON
  cmake --build build-fuzz
  ctest --test-dir build-fuzz -L fuzz --no-tests=error --output-on-failure -j "$(nproc)"
else
  echo "test.sh: clang++-22 not found, SKIPPING the RealtimeSanitizer and fuzz tests (scripts/install-deps.sh installs clang-22)"
fi

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAPHON_ASAN=ON
cmake --build build-asan --target tessaphon tessaphon_monkey
ctest --test-dir build-asan -L monkey --no-tests=error --output-on-failure
