#!/usr/bin/env bash
# CPU of the real window under Xvfb (software OpenGL, no vsync) with a private PulseAudio null
# sink: idle, holding a note, and unmapped (as a window manager does on minimise), idle and with
# a note held. Prints percent of one core over each measuring window: the whole process (window,
# audio, writer and rendering threads) and the window thread alone. PACING_THREADS=1 also lists
# every thread's share of the idle case (in clock ticks).
# Usage: bench/frame_pacing.sh [path/to/tessaphon] [seconds per case]   (default build/tessaphon, 10)
set -euo pipefail

app="$(realpath "${1:-$(dirname "$0")/../build/tessaphon}")"
secs="${2:-10}"
for tool in xdotool parec; do
  command -v "$tool" >/dev/null || { echo "frame_pacing: $tool is not installed" >&2; exit 1; }
done
source "$(dirname "$0")/lib/desktop.sh"
start_desktop frame_pacing
"${client[@]}" parec -d ci.monitor --raw >/dev/null &
pids+=($!)

"${client[@]}" DISPLAY="$display" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$app" 2>"$work/app.log" &
app_pid=$!
pids+=($app_pid)
x() { DISPLAY="$display" xdotool "$@"; }
win=""
for _ in $(seq 100); do win="$(x search --name TESSAPHON 2>/dev/null | head -1)" && [ -n "$win" ] && break; sleep 0.2; done
[ -n "$win" ] || { echo "frame_pacing: no window ($(cat "$work/app.log"))" >&2; exit 1; }
x windowfocus --sync "$win" || true
x mousemove --window "$win" 1330 930
# Measure once the window has settled: its first frames, and the fonts baked in the first pause
# of the hands, can take seconds of a software renderer on a busy machine. Settled: a second in
# which the window thread ran under 20 ms (at most 30 s).
run_ns() { awk '{ print $1 }' "/proc/$app_pid/task/$app_pid/schedstat"; }
sleep 2
for _ in $(seq 30); do
  a="$(run_ns)"; sleep 1; b="$(run_ns)"
  [ $((b - a)) -lt 20000000 ] && break
done

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
window_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/task/$app_pid/stat"; }
hz="$(getconf CLK_TCK)"
measure() {
  local a b wa wb
  a="$(ticks)"; wa="$(window_ticks)"; sleep "$secs"; b="$(ticks)"; wb="$(window_ticks)"
  awk -v d="$((b - a))" -v w="$((wb - wa))" -v hz="$hz" -v s="$secs" -v name="$1" \
    'BEGIN { printf "%-22s %6.1f %% of a core (window thread %5.1f %%)\n", name, 100 * d / hz / s, 100 * w / hz / s }'
}

threads() { for t in /proc/$app_pid/task/*; do echo "$(cat "$t/comm") $(awk '{ print $14 + $15 }' "$t/stat")"; done; }
if [ -n "${PACING_THREADS:-}" ]; then threads >"$work/t0"; fi
measure "idle"
if [ -n "${PACING_THREADS:-}" ]; then threads >"$work/t1"; paste "$work/t0" "$work/t1" | awk '{ print "  " $1, $4 - $2 }'; fi
x keydown a
sleep 1
measure "holding a note"
x keyup a
sleep 3
x windowunmap "$win"
sleep 1
measure "unmapped, idle"
x windowmap "$win"
x windowfocus --sync "$win" || true
sleep 1
x keydown a
x windowunmap "$win"
sleep 1
measure "unmapped, note held"
x windowmap "$win"
x keyup a
