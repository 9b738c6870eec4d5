#!/usr/bin/env bash
# Prints the performance table (voice, reverb, worst callbacks, whole engine) from one run of the
# benchmarks: three repetitions in random interleaved order, medians shown.
# Usage: bench/report.sh [path/to/tessaphon_bench]   (default build/bench/tessaphon_bench, Release)
set -euo pipefail

bench="${1:-$(dirname "$0")/../build/bench/tessaphon_bench}"
filter='BM_VoiceRender/voices:(1|6|12)/copies:(1|7)$|BM_ReverbProcess|BM_ReverbCallbacks/size_ds:120|BM_EngineCallbacks/voices:12/copies:7/verb_ds:120|BM_CallbackNoiseFloor'
json="$(mktemp)"
trap 'rm -f "$json"' EXIT

"$bench" --benchmark_filter="$filter" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$json" 2>/dev/null

# The JSON has one key per line; keep the median of every counter as name|counter value.
awk '
  /"name":/ { gsub(/[",]/, "", $2); name = $2 }
  /"aggregate_name":/ { gsub(/[",]/, "", $2); agg = $2 }
  /"(per_copy_sample|ns_per_sample|cpu_pct|worst_pct)":/ {
    if (agg != "median") next
    key = $1; gsub(/[":]/, "", key); val = $2; gsub(/,/, "", val)
    sub(/_median$/, "", name); sub(/\/iterations:1/, "", name); sub(/\/repeats:3/, "", name)
    v[name "|" key] = val + 0
  }
  END {
    ns = 1e9
    v1 = v["BM_VoiceRender/voices:1/copies:1|per_copy_sample"] * ns
    v42 = v["BM_VoiceRender/voices:6/copies:7|per_copy_sample"] * ns
    v84 = v["BM_VoiceRender/voices:12/copies:7|per_copy_sample"] * ns
    r22 = v["BM_ReverbProcess/size_ds:22|ns_per_sample"] * ns
    r120 = v["BM_ReverbProcess/size_ds:120|ns_per_sample"] * ns
    rw = v["BM_ReverbCallbacks/size_ds:120|worst_pct"]
    ec = v["BM_EngineCallbacks/voices:12/copies:7/verb_ds:120|cpu_pct"]
    ew = v["BM_EngineCallbacks/voices:12/copies:7/verb_ds:120|worst_pct"]
    nc = v["BM_CallbackNoiseFloor|cpu_pct"]
    nw = v["BM_CallbackNoiseFloor|worst_pct"]
    printf "| Figure | Measured | Target |\n|---|---|---|\n"
    printf "| Voice, ns per six-operator copy-sample, 1 copy | %.1f | <= 15 |\n", v1
    printf "| Voice, same, 42-84 copies (6-12 voices x 7) | %.1f-%.1f | <= 8 |\n", v42, v84
    printf "| Reverb, stereo, 2.2 s impulse response | %.0f ns/sample (%.2f %% of a core) | <= 100 ns (0.5 %%) |\n", r22, r22 * 48000 / 1e7
    printf "| Reverb, 12 s | %.0f ns/sample (%.2f %%) | <= 400 ns (2 %%) |\n", r120, r120 * 48000 / 1e7
    printf "| Worst 128-frame callback, reverb alone at 12 s | %.1f %% of the 2.67 ms budget | <= 10 %% |\n", rw
    printf "| Whole engine, 84 copies + 12 s reverb, mean / worst callback | %.1f %% of a core / %.1f %% of the budget | <= 10 %% / <= 40 %% |\n", ec, ew
    printf "| Noise floor: worst callback of a fixed %.1f %% arithmetic load | %.1f %% of the budget | - |\n", nc, nw
  }' "$json"
