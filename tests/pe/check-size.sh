#!/usr/bin/env bash
# Checks that the built program stays within its size budget, so that growth is seen when it
# happens. Usage: check-size.sh EXE BUDGET_BYTES
set -u
if [ $# -ne 2 ]; then
  echo "usage: check-size.sh EXE BUDGET_BYTES" >&2
  exit 2
fi
exe=$1 budget=$2
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

[ -f "$exe" ] || die "no such file: $exe"
size=$(stat -c %s "$exe")
if ((size > budget)); then
  fail "$exe is $size bytes, over its budget of $budget bytes by $((size - budget))"
else
  pass "$exe is $size bytes, $((budget - size)) under its budget of $budget bytes"
fi
finish
