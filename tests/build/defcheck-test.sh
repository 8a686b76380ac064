#!/usr/bin/env bash
# The build's definition check: the program's own definition passes; each small broken
# definition in forms/ fails with its file, line and column, as its first line expects:
#   # expect: LINE:COLUMN: MESSAGE
set -u
defcheck=$1
good=$2
forms=$(dirname "$0")/forms
failures=0

"$defcheck" "$good" || { echo "FAIL: the program's definition is refused"; failures=$((failures + 1)); }

for form in "$forms"/*.form; do
  expected=$(sed -n '1s/^# expect: //p' "$form")
  [ -n "$expected" ] || { echo "FAIL: $form has no '# expect:' first line"; failures=$((failures + 1)); continue; }
  output=$("$defcheck" "$form" 2>&1)
  status=$?
  if [ $status -ne 1 ] || [ "$output" != "$form:$expected" ]; then
    echo "FAIL: $(basename "$form") gave status $status and '$output', expected '$expected'"
    failures=$((failures + 1))
  fi
done

[ $failures -eq 0 ] && echo "definition check: all cases as expected"
exit $((failures > 0))
