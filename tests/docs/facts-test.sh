#!/usr/bin/env bash
# The facts that docs/ would carry twice stay in the one place that keeps them: no size budget
# is stated in docs/ (they stand in the build files, which the docs link to), and the packages
# that docs/building.md lists are those scripts/setup.sh installs. Prints each fault and fails on
# any.
#   facts-test.sh SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
top=${1:?usage: facts-test.sh SOURCE_DIR}
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
cd "$top" || die "no such folder: $top"

# Budgets: a sentence or table row that puts a size of something built beside a word that makes
# it a bound. Measured sizes, such as a dated run's, carry no such word.
size='[0-9][0-9,.]*[[:space:]]*(KiB|KB|MiB|MB|bytes)'
bound='(budget|at most|no more than|up to|within|limit|goal|toward|must keep|allowed)'
built='(release|build|executable|[.]exe|image|setup|zip|package)'
budgets=$(for doc in docs/*.md; do
  # Paragraphs joined into lines, then split at sentence ends; code blocks left out.
  awk -v file="$doc" '
    /^[[:space:]]*(```|~~~)/ { code = !code; next }
    code { next }
    /^[[:space:]]*$/ || /^#/ || /^\|/ { flush(); if (/^\|/) { text = $0; start = NR; flush() } next }
    { if (text == "") start = NR; text = text " " $0 }
    END { flush() }
    function flush(   n, parts, i) {
      if (text == "") return
      n = split(text, parts, /[.;:][[:space:]]+/)
      for (i = 1; i <= n; i++) print file ":" start ":" parts[i]
      text = ""
    }' "$doc"
done | grep -iE "$size" | grep -iE "$bound" | grep -iE "$built")
[ -n "$budgets" ] || pass "no size budget in docs/"
while IFS=: read -r file line text; do
  [ -n "$file" ] || continue
  fail "$file:$line: a size budget, which belongs in the build files: $(sed -E 's/^[[:space:]]+//' <<<"$text")"
done <<<"$budgets"

# Packages: setup.sh's list (its comments left out) against the names that open each item of
# building.md's package list, the list under its "Packages" heading.
installed=$(sed -n '/^packages=(/,/^)/p' scripts/setup.sh | sed -e '1d' -e '$d' -e 's/#.*//' | tr -s '[:space:]' '\n' | sed '/^$/d' | sort -u)
# An item runs on over its indented lines; its names end at the first ": ".
documented=$(awk '
    function flush() { if (item != "") { sub(/: .*/, "", item); print item } item = "" }
    /^#+ / { flush(); inside = ($0 ~ /^#+ Packages[[:space:]]*$/); next }
    !inside { next }
    /^- / { flush(); item = $0; next }
    /^[[:space:]]+[^[:space:]]/ && item != "" { item = item $0; next }
    { flush() }
    END { flush() }' docs/building.md |
  grep -oE '`[^`]+`' | tr -d '`' | sort -u)
if [ -z "$installed" ]; then
  fail "scripts/setup.sh: no packages=( ... ) list found"
elif [ -z "$documented" ]; then
  fail "docs/building.md: no package list under a \"Packages\" heading"
else
  before=$failed
  for p in $(comm -23 <(echo "$installed") <(echo "$documented")); do
    fail "docs/building.md: scripts/setup.sh installs $p, which the package list leaves out"
  done
  for p in $(comm -13 <(echo "$installed") <(echo "$documented")); do
    fail "docs/building.md: the package list names $p, which scripts/setup.sh does not install"
  done
  ((failed > before)) || pass "docs/building.md lists the $(wc -l <<<"$installed") packages scripts/setup.sh installs"
fi
finish
