#!/usr/bin/env bash
# The framework's layers: the portable core includes nothing of Windows or of the Win32 layer,
# the Win32 layer reaches the core only through the window-system seam (and its messages, text
# helpers and exception type), and the include graph of framework/, taken per unit (a header
# with its source), has no cycle. Prints the graph, one "unit -> included unit" per line.
#   layers-test.sh [FRAMEWORK-DIR]
set -u
top=${1:-$(dirname "$0")/../../framework}
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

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
expect "the include graph's cycles" "" "$loops"

windows=$(grep -lE '^#include <(windows|shellapi)\.h>' "$top"/core/* | xargs -rn1 basename)
expect "the portable core's files that include Windows headers" "" "$windows"
upward=$(echo "$edges" | grep -E '^core/.* win32/')
expect "the core's includes of the Win32 layer" "" "$upward"
seam='core/(WindowSystem|Messages|Text|Error)$'
beyond=$(echo "$edges" | awk '$1 ~ /^win32\// && $2 ~ /^core\// { print $2 }' | grep -vE "$seam" | sort -u)
expect "the Win32 layer's includes of the core beyond the window-system seam" "" "$beyond"
finish
