#!/usr/bin/env bash
# `make bench`: each figure beside its anchor, measured alternately in the same run (medians),
# printed as one table. Reports only; asserts nothing. The machine's load moves the times;
# the ratios are what to compare.
#   bench/bench.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
export OSTREL_BUILD_DIR=$build
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# Each part prints its rows as "BENCH<tab>..." lines among its other output (kept on stderr).
part() {
  local name=$1
  shift
  echo "== $name" >&2
  "$@" 2>&1 | awk -v rows="$rows" '/^BENCH\t/ { print >> rows; found = 1 } { print > "/dev/stderr" } END { exit !found }' ||
    echo "!! $name gave no row" >&2
}

part 'page host calls' node bench/pagehost-calls.mjs "$build" 21
part 'start and idle memory' bench/start.sh "$build" 7
part 'database open' bash -c 'cd ui && npx vitest run -c core/db/testing/bench.config.ts'
part 'header search' bash -c 'cd ui && npm run --silent benchmark'
part 'patient directory' bash -c 'cd ui && npm run --silent benchmark:patients'
part 'report lists' bash -c 'cd ui && npm run --silent benchmark:reports'
cases_home=$(mktemp -d)
trap 'rm -f "$rows"; rm -rf "$cases_home"' EXIT
part 'case list' bash -c "cd ui && OSTREL_BENCHMARK=1 OSTREL_CASES_HOME='$cases_home' npx vitest run cases/case-list.benchmark.test.ts && node ../bench/cases-list.mjs '$build' '$cases_home'"
templates_home=$(mktemp -d)
trap 'rm -f "$rows"; rm -rf "$cases_home" "$templates_home"' EXIT
part 'template case search' bash -c "cd ui && OSTREL_BENCHMARK=1 OSTREL_TEMPLATES_HOME='$templates_home' npx vitest run templates/template-search.benchmark.test.ts && node ../bench/template-search.mjs '$build' '$templates_home'"
reports_home=$(mktemp -d)
business_home=$(mktemp -d)
trap 'rm -f "$rows"; rm -rf "$cases_home" "$templates_home" "$reports_home" "$business_home"' EXIT
part 'business reports' bash -c "cd ui && OSTREL_BENCHMARK=1 OSTREL_REPORTS_HOME='$reports_home' npx vitest run business/reports.benchmark.test.ts && node ../bench/business-reports.mjs '$build' '$reports_home'"
part 'dashboard, dues and activity log' bash -c "cd ui && OSTREL_BENCHMARK=1 OSTREL_BUSINESS_HOME='$business_home' npx vitest run business/business.benchmark.test.ts && node ../bench/business.mjs '$build' '$business_home'"
part 'window bridge' bench/bridge.sh "$build" 15
part 'PDF' bench/pdf/bench_pdf.sh "$build" 7

echo
awk -F '\t' '
  function shown(v, unit) { return sprintf(v < 10 ? "%.2f %s" : "%.0f %s", v, unit) }
  BEGIN { print "| figure | ours | anchor | ratio | goal |"; print "|---|---|---|---|---|" }
  { printf "| %s | %s | %s | %.2f | %s |\n", $2, shown($3, $5), shown($4, $5), ($4 > 0 ? $3 / $4 : 0), $6 }
' "$rows"
