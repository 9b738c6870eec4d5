#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the synthesizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
# The window is not part of this build yet: the synthesizer runs its audio and
# MIDI side and plays whatever arrives on its MIDI input until Ctrl-C or Ctrl-D.
echo "run.sh: starting Tessaphon (audio and MIDI; no window yet). Stop with Ctrl-C."
echo "run.sh: offline rendering and patch codes: build/tessaphon-render --help"
exec build/tessaphon
