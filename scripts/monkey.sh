#!/usr/bin/env bash
# The monkey test for as long as you like: the program built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) under a seeded random hand for MINUTES, in a private X
# display with a private PulseAudio null sink. Threads and open files must not keep growing.
#   scripts/monkey.sh MINUTES [SEED]     (a failing run prints its seed; pass it to repeat the run)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/monkey.sh MINUTES [SEED]}
seed_args=()
if [[ $# -ge 2 ]]; then seed_args=(--seed "$2"); fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAPHON_ASAN=ON >/dev/null
cmake --build build-asan --target tessaphon tessaphon_monkey
exec build-asan/tests/tessaphon_monkey --app build-asan/tessaphon --seconds "$((minutes * 60))" --watch \
  --log build-asan/monkey-gestures.txt "${seed_args[@]}"
