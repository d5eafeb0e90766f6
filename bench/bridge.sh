#!/usr/bin/env bash
# The window bridge round trip beside a static fetch over the program's scheme, in the real
# window (window_bench alternates them in the page). Prints one table row.
#   bench/bridge.sh [build folder] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-201}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
dir=$(mktemp -d)
trap 'sleep 1; rm -rf "$dir"' EXIT
read -r bridge fetched < <("$build/bin/window_bench" "$dir" "$rounds")
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' \
  "window bridge sql|select \"SELECT 1\" round trip / fetch of a static file over the program's scheme ($rounds rounds)" \
  "$bridge" "$fetched" ms ''
