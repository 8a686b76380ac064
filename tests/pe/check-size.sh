#!/usr/bin/env bash
# Checks that the built program stays within its size budget, so that growth is seen when it
# happens. Usage: check-size.sh EXE BUDGET_BYTES
set -u
if [ $# -ne 2 ]; then
  echo "usage: check-size.sh EXE BUDGET_BYTES" >&2
  exit 2
fi
exe=$1 budget=$2
[ -f "$exe" ] || { echo "FAIL no such file: $exe"; exit 1; }
size=$(stat -c %s "$exe")
if ((size > budget)); then
  echo "FAIL $exe is $size bytes, over its budget of $budget bytes by $((size - budget))"
  exit 1
fi
echo "ok   $exe is $size bytes, $((budget - size)) under its budget of $budget bytes"
