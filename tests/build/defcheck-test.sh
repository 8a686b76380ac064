#!/usr/bin/env bash
# The build's definition check: the program's own definition passes; broken copies of it fail
# with the file, line and column of the fault.
set -u
defcheck=$1
good=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

"$defcheck" "$good" || { echo "FAIL: the program's definition is refused"; failures=$((failures + 1)); }

# Each case: a sed edit of the good definition, then the exact diagnostic expected.
while IFS='|' read -r edit expected; do
  [ -n "$edit" ] || continue
  sed "$edit" "$good" > "$scratch/broken.form"
  output=$("$defcheck" "$scratch/broken.form" 2>&1)
  status=$?
  if [ $status -ne 1 ] || [ "$output" != "$scratch/broken.form:$expected" ]; then
    echo "FAIL: edit '$edit' gave status $status and '$output', expected '$expected'"
    failures=$((failures + 1))
  fi
done <<'CASES'
s/Caption = "Form1"/Caption = 5/|5:13: Caption needs a string, not an integer
s/ClientWidth = 286/ClientWidht = 286/|7:3: TForm1 has no property ClientWidht
s/TrayIcon1 : TTrayIcon/TrayIcon1 : TTrayIkon/|18:15: unknown class TTrayIkon
s/TrayIcon1 : TTrayIcon/TrayIcon2 : TTrayIcon/|18:3: TForm1 has no field TrayIcon2
s/OnClick = TrayIcon1Click/OnClick = TrayIcon1Clik/|20:15: TForm1 has no method TrayIcon1Clik
s/Color = clBtnFace/Color = clBtnFaec/|8:11: 'clBtnFaec' is not a value of Color (one of: clBtnFace, clWindow, clWindowText)
s/Form1 : TForm1/Form1 : TForm2/|2:9: the definition is for class TForm2, but the object is a TForm1
s/TextHeight = 13/TextHeight = 13 13/|16:19: expected a name
s/^}$//|23:1: missing '}' to close object Form1
CASES

[ $failures -eq 0 ] && echo "definition check: all cases as expected"
exit $((failures > 0))
