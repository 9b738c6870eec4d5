#!/usr/bin/env bash
# Cold start of the real window: time from the process's start to its first frame on screen,
# under Xvfb (software OpenGL) with a private PulseAudio null sink, repeated and summarised.
# Every run starts with fresh settings and an empty user library, as a first start would.
# Usage: bench/cold_start.sh [path/to/tessaphon] [runs]   (default build/tessaphon, 9)
set -euo pipefail

app="$(realpath "${1:-$(dirname "$0")/../build/tessaphon}")"
runs="${2:-9}"
for tool in Xvfb pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "cold_start: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  sleep 0.3
  rm -rf "$work"
}
trap cleanup EXIT

display=":$((300 + $$ % 600))"
Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
pids+=($!)

cat >"$work/ci.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=ci rate=48000 channels=2
set-default-sink ci
PA
mkdir -p "$work/rt"
env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work" XDG_RUNTIME_DIR="$work" PULSE_RUNTIME_PATH="$work/rt" \
  PULSE_STATE_PATH="$work/state" pulseaudio -n -F "$work/ci.pa" --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --log-target=stderr 2>"$work/pulse.log" &
pids+=($!)
client=(env PULSE_SERVER="unix:$work/native" XDG_RUNTIME_DIR="$work" PULSE_RUNTIME_PATH="$work/rt"
        JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="cold-start-no-jack-$$")
for _ in $(seq 50); do "${client[@]}" pactl info >/dev/null 2>&1 && break; sleep 0.2; done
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
