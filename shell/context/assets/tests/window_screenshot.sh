#!/usr/bin/env bash
# Starts ostreldesk in a fresh home folder (the seed database beside the program), waits
# until the page has opened the database through the shell and drawn its start page,
# and saves a screenshot of the window.
#   window_screenshot.sh <ostreldesk> <artifact folder>
set -euo pipefail
program=$1
artifacts=$2
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
home=$(mktemp -d)
pid=""
cleanup() {
  local status=$?
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  # The web view's helper processes may still be writing their cache for a moment.
  rm -rf "$home" 2>/dev/null || { sleep 1; rm -rf "$home" || true; }
  exit "$status"
}
trap cleanup EXIT
mkdir -p "$home"/{data,state,config,cache} "$artifacts"
HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config \
  XDG_CACHE_HOME=$home/cache "$program" >"$home/out.log" 2>&1 &
pid=$!

# The page logs this through the shell's log service once the database is open.
ready='DB connection READY.'
for _ in $(seq 300); do
  grep -qF "$ready" "$home/out.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -qF "$ready" "$home/out.log"; then
  echo "the page never opened its database; the program wrote:" >&2
  cat "$home/out.log" >&2
  exit 1
fi

window=$(xwininfo -name Quarvel | awk '/Window id:/ {print $4}')
shot="$artifacts/ostreldesk-start-page.png"
previous="$home/previous.png"
# Wait until the page is drawn and settled: two shots alike, with the colours of a real
# page (a blank or unpainted window has a handful, the page hundreds).
colours=0
for _ in $(seq 60); do
  import -window "$window" "$shot"
  colours=$(identify -format '%k' "$shot")
  if ((colours > 200)) && [[ -f $previous ]] && [[ $(compare -metric AE "$shot" "$previous" null: 2>&1) == 0 ]]; then
    break
  fi
  cp "$shot" "$previous"
  sleep 0.25
done
size=$(identify -format '%wx%h' "$shot")
echo "screenshot $shot: $size, $colours colours"
[[ $size == 1280x720 ]] || { echo "the window is $size, not 1280x720" >&2; exit 1; }
((colours > 200)) || { echo "the window looks empty ($colours colours)" >&2; exit 1; }
