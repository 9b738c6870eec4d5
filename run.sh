#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the synthesizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
echo "run.sh: starting Tessaphon. Close the window (or press Ctrl-C here) to quit."
echo "run.sh: offline rendering and patch codes: build/tessaphon-render --help"
exec build/tessaphon "$@"
