#!/usr/bin/env bash
# Long soak run: scripts/soak.sh [SECONDS]   (default 3600 s of engine time)
# Plays the scripted performance of tests/engine/soak_test.cpp (every preset, unison 7, the 12 s
# reverb, arpeggiator, sequencer, MIDI-like bursts) through the engine offline, faster than real
# time, and prints engine time, wall time, scenes, events, heap and RSS before and after.
# The default test run plays five minutes of the same performance.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tessaphon_tests
TESSAPHON_SOAK_SECONDS="$seconds" build/tests/tessaphon_tests --gtest_filter='Soak.*' --gtest_brief=1
