#!/usr/bin/env bash
# The framework's layers: the portable core includes nothing of Windows or of the Win32 layer,
# the Win32 layer reaches the core only through the window-system seam (and its messages, text
# helpers and exception type), and the include graph of framework/, taken per unit (a header
# with its source), has no cycle. Prints the graph, one "unit -> included unit" per line.
#   layers-test.sh [FRAMEWORK-DIR]
set -u
top=${1:-$(dirname "$0")/../../framework}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every quoted include of a framework file, as "layer/unit layer/unit".
edges=$(
  for file in "$top"/core/*.[ch]* "$top"/win32/*.[ch]*; do
    from=$(basename "$(dirname "$file")")/$(basename "${file%.*}")
    grep -oE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/' | while read -r header; do
      for layer in core win32; do
        [ -f "$top/$layer/$header" ] && echo "$from $layer/${header%.*}"
      done
    done
  done | awk '$1 != $2' | sort -u
)
echo "$edges" | sed 's/ / -> /'

# tsort names a loop when there is one.
loops=$(echo "$edges" | tsort 2>&1 >/dev/null)
[ -z "$loops" ] || fail "the include graph has a cycle: $loops"

if grep -lE '^#include <windows\.h>|^#include <shellapi\.h>' "$top"/core/* >/dev/null; then
  fail "the portable core includes Windows headers: $(grep -lE '^#include <(windows|shellapi)\.h>' "$top"/core/* | xargs -n1 basename)"
fi
echo "$edges" | grep -E '^core/.* win32/' && fail "the core includes the Win32 layer"
seam='core/(WindowSystem|Messages|Text|Error)$'
echo "$edges" | awk '$1 ~ /^win32\// && $2 ~ /^core\//' | awk '{print $2}' | grep -vE "$seam" | sort -u |
  while read -r unit; do echo "FAIL: the Win32 layer includes $unit, beyond the window-system seam"; done | grep . && failures=$((failures + 1))

[ $failures -eq 0 ] && echo "layers: no cycle; core free of Windows; Win32 layer on the seam only"
exit $((failures > 0))
