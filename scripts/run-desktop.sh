#!/usr/bin/env bash
# Starts the desktop program once it has been built.
set -euo pipefail
build=${1:-build}
program="$build/bin/ostreldesk"
if [[ ! -x $program ]]; then
  echo "The desktop program is not built yet (no $program)."
  exit 0
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "No display: ostreldesk needs a graphical session (or run it under xvfb-run)." >&2
  exit 1
fi
exec "$program"
