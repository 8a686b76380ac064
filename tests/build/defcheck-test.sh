#!/usr/bin/env bash
# The build's definition check as a tool: the program's own definition passes; a broken one fails
# with FILE:LINE:COLUMN: message, whether the reader or the loader finds the fault (which faults
# there are, and where, is their own tests' business). Each definition in forms/ names the first
# line it expects:
#   # expect: LINE:COLUMN: MESSAGE
set -u
defcheck=$1
good=$2
forms=$(dirname "$0")/forms
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

check "the program's definition passes" "$defcheck" "$good"

for form in "$forms"/*.form; do
  expected=$(sed -n '1s/^# expect: //p' "$form")
  [ -n "$expected" ] || { fail "$form has no '# expect:' first line"; continue; }
  output=$("$defcheck" "$form" 2>&1)
  status=$?
  if [ $status -eq 1 ] && [ "$output" == "$form:$expected" ]; then
    pass "$(basename "$form"): $expected"
  else
    fail "$(basename "$form") gave status $status and '$output', expected '$expected'"
  fi
done

# Used wrongly, it says so and fails otherwise than for a broken definition.
output=$("$defcheck" 2>&1)
status=$?
expect "no argument: status and message" "2 usage: defcheck DEFINITION" "$status $output"
missing=$(dirname "$0")/no-such.form
output=$("$defcheck" "$missing" 2>&1)
status=$?
expect "a missing file: status and message" "1 $missing: cannot be read" "$status $output"
finish
