#!/usr/bin/env bash
# Runs every suite: CTest (C++ and the programs), then the page's suites where they exist.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
export CTEST_OUTPUT_ON_FAILURE=1
# The page suites start the built programs (page host, seed database) from this folder.
export OSTREL_BUILD_DIR=$(realpath "$build")
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$build" -j "$(nproc)" --timeout 600
if [[ -f ui/package.json ]]; then
  (cd ui && npm test)
fi
if [[ -f e2e/package.json ]]; then
  (cd e2e && xvfb-run -a -s "-screen 0 1920x1080x24" npm test)
fi
