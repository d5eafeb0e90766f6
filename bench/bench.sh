#!/usr/bin/env bash
# `make bench`: each figure beside its anchor, measured alternately in the same run (medians),
# printed as one table. The machine's load moves the times; the ratios are what to compare.
#   bench/bench.sh [build folder] [part ...]
# Every part runs, whatever an earlier one did: a part that fails shows its error and the
# next one starts. A part is a function part_<name> that prints "BENCH<tab>..." rows among its
# other output; add one by writing the function and naming it in `parts`.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shift || true
export OSTREL_BUILD_DIR=$build
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows

vitest_bench() { (cd ui && OSTREL_BENCHMARK=1 npx vitest run "$@"); }

part_pagehost_calls() { node bench/pagehost-calls.mjs "$build" 21; }
part_start() { bench/start.sh "$build" 7; }
part_database_open() { (cd ui && npx vitest run -c bench.config.ts); }
part_header_search() { vitest_bench cases/global-search.benchmark.test.ts; }
part_header_search_cards() { node bench/header-search.mjs "$build" 7 "$work/search"; }
part_patient_directory() { vitest_bench patients/directory.benchmark.test.ts; }
# The lines it writes go straight out: Vitest's capture of each (a message to its main process)
# costs more than the page's whole work on a search by case number, and no window has it (the
# page's own console.log lines the benchmark kit drops, as a window without its inspector does).
part_report_lists() { OSTREL_LAB_REPORTS_HOME=$work/lab-reports vitest_bench --disableConsoleIntercept reports/report-lists.benchmark.test.ts; }
# The filled 300,000-case database of the statement's figure is drawn in Chromium next, and
# read through the real window after that: its timing checks failing must not stop those.
part_case_list() {
  local status=0
  OSTREL_CASES_HOME=$work/cases vitest_bench cases/case-list.benchmark.test.ts || status=$?
  node bench/cases-list.mjs "$build" "$work/cases" || status=$?
  return "$status"
}
part_template_search() {
  local status=0
  OSTREL_TEMPLATES_HOME=$work/templates vitest_bench templates/template-search.benchmark.test.ts || status=$?
  node bench/template-search.mjs "$build" "$work/templates" || status=$?
  return "$status"
}
part_dashboard() { vitest_bench business/dashboard/dashboard.benchmark.test.ts; }
part_business() {
  local status=0
  OSTREL_BUSINESS_HOME=$work/business vitest_bench business/business.benchmark.test.ts || status=$?
  node bench/business.mjs "$build" "$work/business" || status=$?
  return "$status"
}
part_business_reports() {
  local status=0
  OSTREL_REPORTS_HOME=$work/reports vitest_bench business/reports.benchmark.test.ts || status=$?
  node bench/business-reports.mjs "$build" "$work/reports" || status=$?
  return "$status"
}
part_growth() { vitest_bench testing/growth.benchmark.test.ts; }
part_concurrent_saves() { vitest_bench cases/concurrent-saves.benchmark.test.ts; }
part_window_lists() { bench/window-lists.sh "$build" "$work/cases" 5; }
# The drawing figures of the parts above again, in the real window on the homes they filled.
window_pages() {
  [[ -f $1/data/com.ostrel.quarvel/ostrel.db ]] || { echo "no filled database in $1: the page-host part that fills it runs first" >&2; return 1; }
  "$build/bin/window_bench" "$(mktemp -d -p "$work")" page "$1" "$2" bench/window-pages.js 7
}
part_window_business() { window_pages "$work/business" business; }
part_window_business_reports() { window_pages "$work/reports" reports; }
part_window_case_list() { window_pages "$work/cases" cases; }
part_window_report_search() { window_pages "$work/lab-reports" report-search; }
part_window_header_search() { window_pages "$work/search" header-search; }
part_window_template_search() { window_pages "$work/templates" template-search; }
part_window_ledger_text() { window_pages "$work/reports" ledger-text; }
part_window_bridge() { bench/bridge.sh "$build" 15; }
part_pdf() { bench/pdf/bench_pdf.sh "$build" 7; }

parts=(pagehost_calls start database_open header_search header_search_cards patient_directory report_lists case_list template_search
  dashboard business business_reports growth concurrent_saves window_lists window_case_list window_business window_business_reports window_report_search
  window_header_search window_template_search window_ledger_text window_bridge pdf)
(($#)) && parts=("$@")

# Why a part gave no figure: the last error line of its output, else its exit status.
reason() {
  local line
  line=$(grep -E 'Error|error|failed|[Tt]imed? ?out|never held' "$1" | grep -v '^BENCH' | tail -n 1 | cut -c1-240)
  echo "${line:-exit $2}"
}

failed=()
reasons=()
for name in "${parts[@]}"; do
  echo "== $name" >&2
  out=$work/part.log
  # Colour codes go before the rows are picked out: a test runner may start a line with them.
  "part_$name" 2>&1 | sed -u -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tee "$out" >&2
  status=${PIPESTATUS[0]}
  grep $'^BENCH\t' "$out" >>"$rows"
  found=$?
  if ((status != 0)); then
    echo "!! $name failed (exit $status); its error is above" >&2
    failed+=("$name")
    reasons+=("$name: $(reason "$out" "$status")")
  elif ((found != 0)); then
    echo "!! $name gave no row" >&2
    failed+=("$name")
    reasons+=("$name: no BENCH row printed")
  fi
done

echo
touch "$rows"
# The figures are wanted on the machine as others load it: the load they were taken under.
echo "load: $(uptime)"
echo
awk -F '\t' '
  function shown(v, unit) { return sprintf(v < 10 ? "%.2f %s" : "%.0f %s", v, unit) }
  BEGIN { print "| figure | ours | anchor | ratio | goal |"; print "|---|---|---|---|---|" }
  { printf "| %s | %s | %s | %.2f | %s |\n", $2, shown($3, $5), shown($4, $5), ($4 > 0 ? $3 / $4 : 0), $6 }
' "$rows"
if ((${#failed[@]})); then
  echo
  echo "parts that failed or gave no row: ${failed[*]}"
  printf '  %s\n' "${reasons[@]}"
  exit 1
fi
