#!/usr/bin/env bash
# Compares two builds of the benchmarks side by side on a shared, noisy machine: the voice at one
# copy (1, 6 and 16 voices) and at 42-84 copies (6 and 12 voices x 7), on every instruction-set
# path, each figure measured by both binaries in alternation, several rounds; medians and the
# ratio after / before are printed.
# Usage: bench/compare.sh BEFORE_BENCH AFTER_BENCH [ROUNDS]   (binaries: <build>/bench/tessaphon_bench)
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BEFORE_BENCH AFTER_BENCH [ROUNDS]" >&2
  exit 2
fi
before="$1"
after="$2"
rounds="${3:-5}"
filter='BM_VoiceRender/voices:(1|6|16)/copies:1$|BM_VoiceRender/voices:(6|12)/copies:7$'
levels=(baseline avx2)
grep -qw avx512f /proc/cpuinfo && levels+=(avx512)

raw="$(mktemp)"
trap 'rm -f "$raw"' EXIT

# One line per measurement: level side name ns-per-copy-sample.
for ((r = 0; r < rounds; ++r)); do
  for level in "${levels[@]}"; do
    # Alternate which binary goes first, so neither always meets the warmer (or busier) moment.
    if ((r % 2 == 0)); then order=(before after); else order=(after before); fi
    for side in "${order[@]}"; do
      if [[ "$side" == before ]]; then bin="$before"; else bin="$after"; fi
      TESSAPHON_SIMD="$level" "$bin" --benchmark_filter="$filter" --benchmark_min_time=0.2 \
        --benchmark_color=false 2>/dev/null |
        awk -v level="$level" -v side="$side" '
          /^BM_VoiceRender/ {
            for (f = 2; f <= NF; ++f)
              if ($f ~ /^per_copy_sample=/) {
                v = $f; sub(/^per_copy_sample=/, "", v)
                scale = 1
                if (v ~ /us$/) scale = 1000
                else if (v ~ /ms$/) scale = 1e6
                sub(/[a-z]+$/, "", v)
                print level, side, $1, v * scale
              }
          }' >>"$raw"
    done
  done
done

awk -v rounds="$rounds" '
  function median(key,   n, i, j, t, s) {
    n = count[key]
    for (i = 1; i <= n; ++i) s[i] = val[key, i]
    for (i = 2; i <= n; ++i) { t = s[i]; for (j = i - 1; j >= 1 && s[j] > t; --j) s[j + 1] = s[j]; s[j + 1] = t }
    return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
  }
  {
    row = $1 "|" $3
    key = $2 "|" row
    val[key, ++count[key]] = $4
    if (!(row in seen)) { seen[row] = 1; rows[++nrows] = row }
  }
  END {
    printf "Voice, ns per six-operator copy-sample (medians of %d alternating rounds)\n\n", rounds
    printf "| Path | Benchmark | Before | After | After / before |\n|---|---|---|---|---|\n"
    for (i = 1; i <= nrows; ++i) {
      split(rows[i], p, "|")
      bv = median("before|" rows[i])
      av = median("after|" rows[i])
      name = p[2]; sub(/^BM_VoiceRender\//, "", name)
      printf "| %s | %s | %.2f | %.2f | %.3f |\n", p[1], name, bv, av, (bv > 0 ? av / bv : 0)
    }
  }' "$raw"
