# Sourced by the window benchmarks: a private desktop for the real program, torn down on exit.
# After `start_desktop NAME` there are:
#   $work     a scratch folder (removed on exit)
#   $display  an Xvfb display (software OpenGL, no vsync)
#   client    an argv prefix (array) that points a program at a private PulseAudio with a
#             48 kHz null sink "ci" and at no JACK server
#   pids      processes to stop on exit, last first; add your own with pids+=($!)
# Needs Xvfb, pulseaudio and pactl.

pids=()
_desktop_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  sleep 0.3
  rm -rf "$work"
}

start_desktop() {
  local name="$1"
  for tool in Xvfb pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is not installed" >&2; exit 1; }
  done
  work="$(mktemp -d)"
  trap _desktop_cleanup EXIT

  display=":$((300 + $$ % 600))"
  Xvfb "$display" -screen 0 1400x1000x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
  pids+=($!)

  cat >"$work/ci.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=ci rate=48000 channels=2
set-default-sink ci
PA
  mkdir -p "$work/home" "$work/rt"
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work" XDG_RUNTIME_DIR="$work" PULSE_RUNTIME_PATH="$work/rt" \
    PULSE_STATE_PATH="$work/state" pulseaudio -n -F "$work/ci.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --log-target=stderr 2>"$work/pulse.log" &
  pids+=($!)
  client=(env PULSE_SERVER="unix:$work/native" XDG_RUNTIME_DIR="$work" PULSE_RUNTIME_PATH="$work/rt"
          JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="$name-no-jack-$$")
  for _ in $(seq 50); do "${client[@]}" pactl info >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "$name: the sound server did not start ($(cat "$work/pulse.log"))" >&2
  exit 1
}
