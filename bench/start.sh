#!/usr/bin/env bash
# Later start of the desktop program beside the minimal WebKitGTK window, alternating: the
# time from exec until the sign-in form is drawn (the page logs "Sign-in form shown" after
# painting it; the minimal window prints DRAWN), then the memory of each process tree after 10 s
# idle there: PSS, and its private part (PSS shares the library pages with every other WebKit
# process on the machine, so it moves with what runs beside; the private part does not). Prints
# three table rows.
#   bench/start.sh [build folder] [runs]
# Runs under xvfb-run when there is no display.
set -euo pipefail
build=${1:-build}
runs=${2:-7}
idle=${BENCH_IDLE_SECONDS:-10}
program="$build/bin/ostreldesk"
minimal="$build/bin/minimal_window"
for file in "$program" "$minimal"; do
  [[ -x $file ]] || { echo "no $file: build it first" >&2; exit 1; }
done
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The PSS and the private memory of a process and all its descendants: "<PSS KiB> <private KiB>".
tree_memory() {
  local pids=($1) queue=($1) child
  while ((${#queue[@]})); do
    for child in $(pgrep -P "${queue[0]}" || true); do pids+=("$child") queue+=("$child"); done
    queue=("${queue[@]:1}")
  done
  for pid in "${pids[@]}"; do cat "/proc/$pid/smaps_rollup" 2>/dev/null || true; done |
    awk '/^Pss:/ {pss += $2} /^Private_(Clean|Dirty):/ {own += $2} END {print pss + 0, own + 0}'
}

# One start: <kind> <home> [idle seconds]; prints "<ms to drawn> <PSS KiB> <private KiB>" after
# the idle time.
start_once() {
  local kind=$1 home=$2 wait_s=${3:-$idle} out=$2/out.log start pid drawn_ms="" memory
  : >"$out"
  rm -rf "$home/state/com.ostrel.quarvel/logs"
  start=$(now_ms)
  if [[ $kind == desk ]]; then
    HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config \
      XDG_CACHE_HOME=$home/cache setsid "$program" >"$out" 2>&1 &
  else
    HOME=$home XDG_CACHE_HOME=$home/cache setsid "$minimal" "$home/minimal" >"$out" 2>&1 &
  fi
  pid=$!
  while [[ -z $drawn_ms ]] && (($(now_ms) - start < 60000)); do
    if [[ $kind == desk ]]; then
      grep -rqF 'Sign-in form shown' "$home/state/com.ostrel.quarvel/logs" 2>/dev/null && drawn_ms=$(($(now_ms) - start))
    else
      grep -qx DRAWN "$out" && drawn_ms=$(($(now_ms) - start))
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [[ -n $drawn_ms ]] && sleep "$wait_s"
  memory=$(tree_memory "$pid")
  kill -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [[ -z $drawn_ms ]]; then
    echo "$kind did not draw its form; it wrote:" >&2
    cat "$out" >&2
    return 1
  fi
  echo "$drawn_ms $memory"
}

home=$(mktemp -d)
trap 'sleep 1; rm -rf "$home"' EXIT
mkdir -p "$home"/{data,state,config,cache,minimal}
# First starts: the page copies and migrates the seed; both fill their caches. The program stays
# a second after its form: the page keeps each log line until the log service has answered it
# and sends what it kept at its next start, so a line cut off here would be the next run's
# "Sign-in form shown" long before its own form is drawn.
start_once desk "$home" 1 >/dev/null
start_once minimal "$home" 0 >/dev/null
desk_ms=() desk_kib=() desk_own=() min_ms=() min_kib=() min_own=()
for ((run = 1; run <= runs; run++)); do
  read -r ms kib own < <(start_once desk "$home") && [[ -n ${own:-} ]] || exit 1
  desk_ms+=("$ms") desk_kib+=("$kib") desk_own+=("$own")
  read -r ms kib own < <(start_once minimal "$home") && [[ -n ${own:-} ]] || exit 1
  min_ms+=("$ms") min_kib+=("$kib") min_own+=("$own")
  echo "run $run: desktop ${desk_ms[-1]} ms ${desk_kib[-1]} KiB (${desk_own[-1]} private)," \
    "minimal ${min_ms[-1]} ms ${min_kib[-1]} KiB (${min_own[-1]} private)" >&2
done
m() { printf '%s\n' "$@" | median; }
mib() { awk -v k="$(m "$@")" 'BEGIN {print k / 1024}'; }
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' \
  'later start, exec to sign-in form drawn (real window, Xvfb) / minimal window' "$(m "${desk_ms[@]}")" "$(m "${min_ms[@]}")" ms '<= 1.3'
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' \
  "idle memory after ${idle} s on the sign-in page, process tree PSS / minimal window" \
  "$(mib "${desk_kib[@]}")" "$(mib "${min_kib[@]}")" MiB '<= 1.15'
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' \
  "idle memory after ${idle} s on the sign-in page, process tree private memory / minimal window" \
  "$(mib "${desk_own[@]}")" "$(mib "${min_own[@]}")" MiB '<= 1.15'
