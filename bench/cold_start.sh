#!/usr/bin/env bash
# Cold start of the real window: time from the process's start to its first frame on screen,
# under Xvfb (software OpenGL) with a private PulseAudio null sink, repeated and summarised.
# Every run starts with fresh settings and an empty user library, as a first start would.
# Usage: bench/cold_start.sh [path/to/tessaphon] [runs]   (default build/tessaphon, 9)
set -euo pipefail

app="$(realpath "${1:-$(dirname "$0")/../build/tessaphon}")"
runs="${2:-9}"
source "$(dirname "$0")/lib/desktop.sh"
start_desktop cold_start
sleep 1

times=()
cpus=()
for ((r = 1; r <= runs; r++)); do
  rm -rf "$work/home" "$work/config" "$work/data"
  mkdir -p "$work/home"
  line="$("${client[@]}" DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" VOREL_STARTUP_TIME=1 "$app" --audio-api pulse 2>"$work/app.log" | head -1)"
  read -r _ _ ms _ _ cpu _ <<<"$line" || true
  [[ "$ms" =~ ^[0-9]+$ && "$cpu" =~ ^[0-9]+$ ]] || { echo "cold_start: no first frame ($(cat "$work/app.log"))" >&2; exit 1; }
  times+=("$ms")
  cpus+=("$cpu")
  echo "run $r: first frame after $ms ms, $cpu ms of CPU"
done
median() { sort -n | awk '{ v[NR] = $1 } END { printf "median %d ms (min %d, max %d)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "cold start to the first frame over $runs runs: $(printf '%s\n' "${times[@]}" | median)"
echo "CPU time of the process by then: $(printf '%s\n' "${cpus[@]}" | median)"
