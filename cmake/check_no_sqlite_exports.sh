#!/usr/bin/env bash
# Our SQLCipher must stay private: an exported sqlite3_* definition would replace the
# system SQLite that WebKitGTK calls.
set -u
status=0
for program in "$@"; do
  exported=$(nm -D --defined-only "$program" | grep -E ' sqlite3_' || true)
  if [[ -n $exported ]]; then
    echo "$program exports SQLite symbols:"; echo "$exported" | head
    status=1
  else
    echo "$program: no sqlite3_ export"
  fi
done
exit $status
