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
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$defcheck" "$good" || fail "the program's definition is refused"

for form in "$forms"/*.form; do
  expected=$(sed -n '1s/^# expect: //p' "$form")
  [ -n "$expected" ] || { fail "$form has no '# expect:' first line"; continue; }
  output=$("$defcheck" "$form" 2>&1)
  status=$?
  if [ $status -ne 1 ] || [ "$output" != "$form:$expected" ]; then
    fail "$(basename "$form") gave status $status and '$output', expected '$expected'"
  fi
done

# Used wrongly, it says so and fails otherwise than for a broken definition.
output=$("$defcheck" 2>&1)
status=$?
[ $status -eq 2 ] && [ "$output" = "usage: defcheck DEFINITION" ] || fail "no argument gave status $status and '$output'"
missing=$(dirname "$0")/no-such.form
output=$("$defcheck" "$missing" 2>&1)
status=$?
[ $status -eq 1 ] && [ "$output" = "$missing: cannot be read" ] || fail "a missing file gave status $status and '$output'"

[ $failures -eq 0 ] && echo "definition check: all cases as expected"
exit $((failures > 0))
