#!/usr/bin/env bash
# Runs one GUI test on an X server of its own. Tests that run side by side
# then share no pointer, keyboard focus, selection or drag, which on one
# server they would take from each other.
set -u
dir=$(mktemp -d)
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$dir/display"
# -displayfd: the server picks a free display number itself and writes it
# once it accepts connections, so parallel starts cannot race for one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
xpid=$!
read -r number <"$dir/display"
if [ -z "${number:-}" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
