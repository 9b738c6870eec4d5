#!/usr/bin/env bash
# Wake-ups of the idle program: the real window under Xvfb with a private PulseAudio null sink,
# left alone to settle, then every thread's context switches (voluntary and not) counted from
# /proc over a quiet spell. The audio callback's thread wakes once per device period by design;
# every other thread of an idle program should hardly wake at all.
# Usage: bench/idle_wakeups.sh [path/to/tessaphon] [seconds]   (default build/tessaphon, 10)
set -euo pipefail

app="$(realpath "${1:-$(dirname "$0")/../build/tessaphon}")"
seconds="${2:-10}"
source "$(dirname "$0")/lib/desktop.sh"
start_desktop idle_wakeups
sleep 1

mkdir -p "$work/home"
"${client[@]}" DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$app" --audio-api pulse >"$work/app.out" 2>"$work/app.log" &
app_pid=$!
pids+=("$app_pid")
sleep 8  # first frames, the settling second of full-rate frames, deferred font bakes
kill -0 "$app_pid" 2>/dev/null || { echo "idle_wakeups: the program ended ($(cat "$work/app.log"))" >&2; exit 1; }

# One line per thread: id name switches.
snapshot() {
  local status tid name vol invol
  for status in /proc/"$app_pid"/task/*/status; do
    tid="${status%/status}"
    tid="${tid##*/}"
    name="$(awk -F'\t' '/^Name:/ { print $2 }' "$status" 2>/dev/null)" || continue
    vol="$(awk '/^voluntary_ctxt_switches:/ { print $2 }' "$status" 2>/dev/null)" || continue
    invol="$(awk '/^nonvoluntary_ctxt_switches:/ { print $2 }' "$status" 2>/dev/null)" || continue
    echo "$tid ${name// /_} $((vol + invol))"
  done
}
snapshot >"$work/before"
sleep "$seconds"
snapshot >"$work/after"

awk -v seconds="$seconds" '
  NR == FNR { start[$1] = $3; next }
  ($1 in start) {
    rate = ($3 - start[$1]) / seconds
    total += rate
    printf "%-8s %-18s %8.1f wake-ups/s\n", $1, $2, rate
  }
  END { printf "all threads: %.1f wake-ups/s over %d s\n", total, seconds }' "$work/before" "$work/after"
