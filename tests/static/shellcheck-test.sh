#!/usr/bin/env bash
# Every shell script of the tree passes shellcheck (warnings and errors): each file ending in .sh
# or opening with a shell's #!, wherever it is, so that a new script is checked from its start.
# Sources are followed from the top of the tree, as the scripts' directives name them.
# Run as: shellcheck-test.sh SOURCE_DIR
set -u
top=$(realpath "${1:?usage: shellcheck-test.sh SOURCE_DIR}")
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
cd "$top" || die "no such folder: $top"

is_script() {
  case $1 in *.sh) return 0 ;; esac
  head -n1 "$1" 2>/dev/null | grep -qE '^#!.*[/ ](ba|da|k)?sh([[:space:]]|$)'
}
scripts=()
while IFS= read -r -d '' file; do
  is_script "$file" && scripts+=("${file#./}")
done < <(find . \( -path ./build -o -path ./dist -o -name .git \) -prune -o -type f -print0 | sort -z)
((${#scripts[@]})) || die "no shell script found under $top"

for script in "${scripts[@]}"; do
  if findings=$(shellcheck --external-sources --severity=warning --format=gcc "$script" 2>&1); then
    pass "$script"
  else
    fail "$script:"
    echo "$findings"
  fi
done
finish
