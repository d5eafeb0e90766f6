#!/usr/bin/env bash
# Start-up benchmark of the desktop program. Each run starts ostreldesk twice in a fresh
# home folder: a first start (the page copies and migrates the seed database) and a later
# start (the database is there). For each it takes the time until the window is on screen
# and until the page is ready: the database opened through the shell ("DB connection
# READY." in the log), after which the page mounts its start page. Reports medians.
#   scripts/bench-window-start.sh [build folder] [runs]
# Runs under xvfb-run when there is no display. Reports only; asserts nothing.
set -euo pipefail
build=${1:-build}
runs=${2:-7}
program="$build/bin/ostreldesk"
if [[ ! -x $program ]]; then
  echo "no $program: build it first" >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

# The web view's helper processes may still be writing their cache for a moment.
remove_home() { rm -rf "$1" 2>/dev/null || { sleep 1; rm -rf "$1"; }; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One start in $home; prints "<window ms> <page ms>".
start_once() {
  local home=$1 log=$1/out.log start pid window_ms="" page_ms=""
  : >"$log"
  start=$(now_ms)
  HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config \
    XDG_CACHE_HOME=$home/cache "$program" >"$log" 2>&1 &
  pid=$!
  while [[ -z $page_ms ]] && (($(now_ms) - start < 30000)); do
    if [[ -z $window_ms ]] && xwininfo -name Quarvel 2>/dev/null | grep -q 'IsViewable'; then
      window_ms=$(($(now_ms) - start))
    fi
    grep -qF 'DB connection READY.' "$log" && page_ms=$(($(now_ms) - start))
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -z $window_ms || -z $page_ms ]]; then
    echo "the window or the page did not come up; the program wrote:" >&2
    cat "$log" >&2
    return 1
  fi
  echo "$window_ms $page_ms"
}

first_window=() first_page=() later_window=() later_page=()
for ((run = 1; run <= runs; run++)); do
  home=$(mktemp -d)
  mkdir -p "$home"/{data,state,config,cache}
  read -r fw fp < <(start_once "$home") || { remove_home "$home"; exit 1; }
  read -r lw lp < <(start_once "$home") || { remove_home "$home"; exit 1; }
  remove_home "$home"
  echo "run $run: first start window ${fw} ms, page ready ${fp} ms; later start window ${lw} ms, page ready ${lp} ms"
  first_window+=("$fw") first_page+=("$fp") later_window+=("$lw") later_page+=("$lp")
done

m() { printf '%s\n' "$@" | median; }
echo "median over $runs runs:"
echo "  first start: window $(m "${first_window[@]}") ms, page ready $(m "${first_page[@]}") ms"
echo "  later start: window $(m "${later_window[@]}") ms, page ready $(m "${later_page[@]}") ms"
