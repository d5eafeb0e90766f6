#!/usr/bin/env bash
# Runs every suite: CTest (C++ and the programs), then the page's suites where they exist.
# Every suite runs even when one before it fails; the end shows one line per suite, and the
# script fails when any suite did.
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export CTEST_OUTPUT_ON_FAILURE=1
# The page suites start the built programs (page host, seed database) from this folder.
export OSTREL_BUILD_DIR=$(realpath "$build")
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
summary=()
failed=0

# run NAME LOG COMMAND...: the command's output goes to the terminal and to LOG.
run() {
  local name=$1 log=$2
  shift 2
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  [[ $status -eq 0 ]] || failed=1
  return "$status"
}
count() { grep -oE "$1" "$2" | tail -n 1 | grep -oE '[0-9]+' | head -n 1 || true; }

run CTest "$logs/ctest" xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" -j "$(nproc)" --timeout 600
status=$?
total=$(count 'out of [0-9]+' "$logs/ctest")
bad=$(count '[0-9]+ tests failed' "$logs/ctest")
skipped=$(grep -c '(Skipped)' "$logs/ctest" || true)
summary+=("CTest:         $(( ${total:-0} - ${bad:-0} - skipped )) passed, ${bad:-?} failed, $skipped skipped (exit $status)")

if [[ -f ui/package.json ]]; then
  (cd ui && run Vitest "$logs/vitest" npm test)
  status=$?
  [[ $status -eq 0 ]] || failed=1
  plain=$(sed 's/\x1b\[[0-9;]*m//g' "$logs/vitest" | grep -E '^ *Tests ' | tail -n 1)
  passed=$(grep -oE '[0-9]+ passed' <<<"$plain" | grep -oE '[0-9]+' || echo 0)
  bad=$(grep -oE '[0-9]+ failed' <<<"$plain" | grep -oE '[0-9]+' || echo 0)
  skipped=$(grep -oE '[0-9]+ skipped' <<<"$plain" | grep -oE '[0-9]+' || echo 0)
  summary+=("Vitest:        $passed passed, $bad failed, $skipped skipped (exit $status)")
  # The tests' own types: a test that no longer fits the code it calls is a test to mend.
  (cd ui && run "Test types" "$logs/test-types" npm run --silent typecheck-tests)
  status=$?
  [[ $status -eq 0 ]] || failed=1
  summary+=("Test types:    $(grep -c 'error TS' "$logs/test-types" || true) errors (exit $status)")
fi

if [[ -f e2e/package.json ]]; then
  (cd e2e && run Playwright "$logs/e2e" xvfb-run -a -s "-screen 0 1920x1080x24" npm test)
  status=$?
  [[ $status -eq 0 ]] || failed=1
  passed=$(count '^# pass [0-9]+' "$logs/e2e")
  bad=$(count '^# fail [0-9]+' "$logs/e2e")
  cancelled=$(count '^# cancelled [0-9]+' "$logs/e2e")
  skipped=$(count '^# skipped [0-9]+' "$logs/e2e")
  summary+=("Browser roads: ${passed:-0} passed, $(( ${bad:-0} + ${cancelled:-0} )) failed, ${skipped:-0} skipped (exit $status)")
fi

echo
echo "== Summary =="
printf '%s\n' "${summary[@]}"
exit "$failed"
