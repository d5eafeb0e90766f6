#!/usr/bin/env bash
# Compares createpdf end to end with a bare headless Chromium printing the same page.
#   bench/pdf/bench_pdf.sh [build folder] [runs]
# Prints the runs on standard error and one table row: createpdf less its fixed 0.5 s pause
# beside the bare print; the shell's own work on top of the browser should stay under 10%.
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

bare=(); ours=()
for ((i = 0; i < runs; i++)); do  # interleaved, so load changes hit both alike
  bare+=("$(bare_once)")
  ours+=("$("$driver" run "$here/sample_report.html" bench.pdf 2>/dev/null | tail -n 1)")  # the last line is the time
done
bare_median=$(printf '%s\n' "${bare[@]}" | median)
ours_median=$(printf '%s\n' "${ours[@]}" | median)
echo "bare chromium --print-to-pdf: ${bare[*]} s; createpdf: ${ours[*]} s" >&2
printf 'BENCH\t%s\t%s\t%s\t%s\t%s\n' 'createpdf less its fixed 0.5 s pause / bare chromium --print-to-pdf' \
  "$(awk -v o="$ours_median" 'BEGIN {print o - 0.5}')" "$bare_median" s '<= 1.1'
