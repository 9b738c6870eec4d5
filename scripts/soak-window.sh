#!/usr/bin/env bash
# The released program (build, no sanitizers) played by the monkey's random hand for MINUTES
# (default 10) under a private PulseAudio null sink, watched from outside: resident memory,
# threads and open files after the first minute and at the end. Fails when threads or open
# files grow, when resident memory grows by more than 32 MB after the first minute, and on
# everything the monkey test fails on.
#   scripts/soak-window.sh [MINUTES] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-10}
seed_args=()
if [[ $# -ge 2 ]]; then seed_args=(--seed "$2"); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tessaphon tessaphon_monkey
exec build/tests/tessaphon_monkey --app build/tessaphon --seconds "$((minutes * 60))" --watch --rss-growth-mb 32 \
  --log build/soak-window-gestures.txt "${seed_args[@]}"
