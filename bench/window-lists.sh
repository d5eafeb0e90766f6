#!/usr/bin/env bash
# The patient directory's rows, every one handed whole to a bare page in the real window (the
# program's bridge under WebKitGTK), on the database the case list benchmark filled. Prints table
# rows without a goal: the directory as users see it is timed in page mode (bench/window-pages.js).
#   bench/window-lists.sh [build folder] <filled home> [runs]
set -euo pipefail
build=${1:-build}
home=$2
runs=${3:-5}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
db=$home/data/com.ostrel.quarvel/ostrel.db
[[ -f $db ]] || { echo "no filled database at $db (the case list part makes it)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'sleep 1; rm -rf "$dir"' EXIT
"$build/bin/window_bench" "$dir" lists "$db" "$runs"
