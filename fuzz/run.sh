#!/usr/bin/env bash
# Long fuzzing runs: fuzz/run.sh [SECONDS] [TARGET...]   (default 600 s for every target)
# Builds build-fuzz (clang-22, libFuzzer, ASan, UBSan) and runs the targets one after another.
# New inputs go to build-fuzz/fuzz/corpus/TARGET, crashes to build-fuzz/fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(patch_code json_strict json_lenient graph seq_pattern base64 number midi cli_args settings library)
fi
CC=clang-22 CXX=clang++-22 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSAPHON_FUZZ=ON >/dev/null
cmake --build build-fuzz
status=0
for t in "${targets[@]}"; do
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  mkdir -p "build-fuzz/fuzz/corpus/$t" build-fuzz/fuzz/crashes
  echo "== $t: $seconds s"
  if ! "build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="build-fuzz/fuzz/crashes/$t-" \
      "build-fuzz/fuzz/corpus/$t" "fuzz/corpus/$t" > "build-fuzz/fuzz/$t.log" 2>&1; then
    status=1
  fi
  grep -E "stat::number_of_executed_units|invariant failed|ERROR|runtime error|Test unit written" "build-fuzz/fuzz/$t.log" || true
  if ls build-fuzz/fuzz/crashes/"$t"-* >/dev/null 2>&1; then
    echo "== $t: FOUND CRASHES in build-fuzz/fuzz/crashes (turn each into a unit test)"
    status=1
  fi
done
exit $status
