#!/usr/bin/env bash
# Compares createpdf end to end with a bare headless Chromium printing the same page, as the
# PDFs of one session: the first starts the browser that the later ones find warm.
#   bench/pdf/bench_pdf.sh [build folder] [runs]
# Prints the runs on standard error and two table rows, each beside a bare print plus the fixed
# 0.5 s pause that createpdf waits before it prints: the later PDFs beside a warm headless
# Chromium printing the page (bench/pdf/warm-print.mjs), the first beside a cold
# `chromium --print-to-pdf`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-7}
driver=$build/bin/pdf_bench
[[ -x $driver ]] || { echo "build the pdf_bench target first ($driver)"; exit 1; }
browser=${CHROME:-$(command -v chromium)}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/Downloads"
echo "XDG_DOWNLOAD_DIR=\"$work/Downloads\"" > "$work/config/user-dirs.dirs"
export XDG_CONFIG_HOME=$work/config
"$driver" page "$here/sample_report.html" "$work/page.html"

sandbox=(); [[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
bare_once() {
  local profile; profile=$(mktemp -d)
  local start end
  start=$(date +%s.%N)
  "$browser" --headless "${sandbox[@]}" --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --no-pdf-header-footer \
    --print-to-pdf="$work/bare.pdf" "file://$work/page.html" >/dev/null 2>&1
  end=$(date +%s.%N)
  rm -rf "$profile"
  awk -v a="$end" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One driver process for the whole session; each request is a line to it, its time a line back.
coproc session { "$driver" session "$here/sample_report.html" bench.pdf; }
took=
one_pdf() {
  echo go >&"${session[1]}"
  local line
  while read -r line <&"${session[0]}"; do
    [[ $line == TOOK\ * ]] && { took=${line#TOOK }; return; }
    echo "$line" >&2
  done
  echo "createpdf failed" >&2
  exit 1
}

# The warm browser takes its requests the same way, through a pair of pipes (one coprocess only).
mkfifo "$work/warm.in" "$work/warm.out"
node "$here/warm-print.mjs" "$work/page.html" "$work/warm.pdf" <"$work/warm.in" >"$work/warm.out" &
warm_pid=$!
exec {warm_in}>"$work/warm.in" {warm_out}<"$work/warm.out"
warm_once() {
  echo go >&"$warm_in"
  local line
  while read -r line <&"$warm_out"; do
    [[ $line == TOOK\ * ]] && { echo "${line#TOOK }"; return; }
    echo "$line" >&2
  done
  echo "the warm browser's print failed" >&2
  exit 1
}

one_pdf
first=$took
bare=(); warm=(); ours=()
for ((i = 0; i < runs; i++)); do  # interleaved, so load changes hit all alike
  bare+=("$(bare_once)")
  warm+=("$(warm_once)")
  [[ -n ${warm[-1]} ]] || exit 1
  one_pdf
  ours+=("$took")
done
eval "exec ${session[1]}>&-"
wait "$session_PID" || true
exec {warm_in}>&-
wait "$warm_pid" || true
bare_median=$(printf '%s\n' "${bare[@]}" | median)
warm_median=$(printf '%s\n' "${warm[@]}" | median)
ours_median=$(printf '%s\n' "${ours[@]}" | median)
echo "bare chromium --print-to-pdf: ${bare[*]} s; warm browser: ${warm[*]} s; createpdf: first $first s, later ${ours[*]} s" >&2
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' 'createpdf, a later PDF of the session / a warm headless chromium printing the page + the 0.5 s pause' \
  "$ours_median" "$(awk -v b="$warm_median" 'BEGIN {print b + 0.5}')" s '<= 0.9'
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' 'createpdf, the first PDF of the session (browser start) / bare chromium --print-to-pdf + the 0.5 s pause' \
  "$first" "$(awk -v b="$bare_median" 'BEGIN {print b + 0.5}')" s 'told only: the browser starts'
