#!/usr/bin/env bash
# The window bridge round trip beside a static fetch over the program's scheme, in the real
# window (window_bench alternates them in the page). Prints one table row.
#   bench/bridge.sh [build folder] [blocks of 50 calls]
set -euo pipefail
build=${1:-build}
blocks=${2:-15}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
dir=$(mktemp -d)
trap 'sleep 1; rm -rf "$dir"' EXIT
read -r _ bridge fetched < <("$build/bin/window_bench" "$dir" "$blocks" | grep '^BRIDGE ')
[[ -n ${fetched:-} ]] || { echo "window_bench gave no figures" >&2; exit 1; }
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' \
  "window bridge sql|select \"SELECT 1\" round trip / fetch of a static file over the program's scheme (medians of $blocks blocks of 50)" \
  "$bridge" "$fetched" ms 'told only: the floor under the real-window figures'
