#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the synthesizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
if [ -x build/tessaphon ]; then
  exec build/tessaphon
fi
echo "run.sh: the synthesizer's window is not built yet; try build/tessaphon-render --help"
