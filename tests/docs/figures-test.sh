#!/usr/bin/env bash
# The recorded figures hold together: every block of docs/ that a figure tool printed (between
# its "<!-- figures: ... -->" and "<!-- /figures -->" lines) names one date and one commit of this
# repository, none with uncommitted changes, and each says its run was quiet, none against its
# own load and cores; each tool has its block, the whole suite's among them. What
# tests/lib/figures.sh prints makes such a block, and its rule of a quiet machine holds at its
# edges.
#   figures-test.sh SOURCE_DIR
set -u
export LC_ALL=C.UTF-8
top=$(realpath "${1:?usage: figures-test.sh SOURCE_DIR}")
. "$top/tests/lib/checks.sh"
cd "$top" || die "no folder $top"

. tests/lib/figures.sh

# block_faults TEXT: one line per fault of one block; nothing when it holds.
block_faults() {
  local text=$1 dates commits
  dates=$(grep -oE '\b[0-9]{4}-[0-9]{2}-[0-9]{2}\b' <<<"$text" | sort -u)
  commits=$(grep -oE '\bcommit [0-9a-f]{7,40}\b' <<<"$text" | sort -u | sed 's/^commit //')
  [ "$(grep -c . <<<"$dates")" -eq 1 ] || echo "names $(grep -c . <<<"$dates") dates (${dates//$'\n'/, })"
  [ "$(grep -c . <<<"$commits")" -eq 1 ] || echo "names $(grep -c . <<<"$commits") commits (${commits//$'\n'/, })"
  grep -q 'with uncommitted changes' <<<"$text" && echo "was taken with uncommitted changes"
  grep -q 'not quiet' <<<"$text" && echo "says its run was not quiet"
  # A verdict of quiet must follow from the block's own cores and load at the start.
  local cores load
  cores=$(grep -oE '\b[0-9]+ cores\b' <<<"$text" | head -n1 | cut -d' ' -f1)
  load=$(grep -oE 'load average [0-9.]+ [0-9.]+ [0-9.]+ (at the start|before)' <<<"$text" | head -n1 | cut -d' ' -f3)
  if grep -q 'the run is quiet' <<<"$text" && [ -n "$cores" ] && [ -n "$load" ] &&
    [ "$(quiet_verdict "$load" "$cores" | cut -d' ' -f1)" != quiet ]; then
    echo "says its run was quiet, but its load $load on $cores cores is not"
  fi
  # A shallow clone lacks old commits: a commit is looked up only where the history is whole.
  if [ -n "$commits" ] && [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = false ]; then
    local commit
    for commit in $commits; do
      git cat-file -e "$commit^{commit}" 2>/dev/null || echo "names commit $commit, which this repository does not hold"
    done
  fi
}

# Each block of the docs, and which tools have one.
declare -A tools=()
for doc in docs/*.md; do
  while IFS= read -r start; do
    line=${start%%:*}
    tool=$(sed -E 's/^[0-9]+:<!-- figures: ([^;]*);.*/\1/' <<<"$start")
    tools[$tool]=$doc
    block=$(tail -n +"$line" "$doc" | sed '/^<!-- \/figures -->$/q')
    if ! tail -n1 <<<"$block" | grep -qx '<!-- /figures -->'; then
      fail "$doc:$line: the block of $tool has no end line"
      continue
    fi
    faults=$(block_faults "$block")
    if [ -z "$faults" ]; then
      pass "$doc:$line: the block of $tool names one date and one commit"
    else
      while IFS= read -r fault; do fail "$doc:$line: the block of $tool $fault"; done <<<"$faults"
    fi
    check "$doc:$line: the block of $tool says its run was quiet" \
      grep -q '^Load average .* the run is quiet' <<<"$block"
  done < <(grep -n '^<!-- figures: ' "$doc")
done
# A tool by what its block's first line names (the campaign's also says its length).
for tool in "make bench" "tests/times.sh, \`ctest -L quick\`" "tests/times.sh, the whole suite" \
  "tests/stress-figures.sh" "make fuzz"; do
  found=none
  for named in "${!tools[@]}"; do
    [[ $named == "$tool" || $named == "$tool ("* ]] && found=${tools[$named]}
  done
  check "a block of $tool in docs/ ($found)" test "$found" != none
done

# What the tools print: a block that passes the same check, but for its verdict on this machine.
printed=$(
  . tests/lib/figures.sh
  figures_begin
  figures_open "a tool"
  echo "$(figures_heading); a run"
  figures_end
)
expect "the printed block's faults, but for its load" "" "$(block_faults "$printed" | grep -v 'not quiet\|uncommitted')"
check "the printed block opens with the figures line" grep -qx '<!-- figures: a tool; a new run replaces this block whole -->' <<<"$(head -n1 <<<"$printed")"
check "the printed block ends with the end line" grep -qx '<!-- /figures -->' <<<"$(tail -n1 <<<"$printed")"
check "the printed block gives the load at the start" grep -qE 'load average [0-9.]+ [0-9.]+ [0-9.]+ at the start' <<<"$printed"
check "the printed block gives the load at the end and its verdict" grep -qE '^Load average [0-9.]+ [0-9.]+ [0-9.]+ at the end; the run is (not )?quiet' <<<"$printed"

# The rule: the 1-minute load at the start at most half the cores.
while read -r load cores want; do
  expect "load $load on $cores cores" "${want//_/ }" "$(quiet_verdict "$load" "$cores" | sed 's/ (.*//')"
done <<'CASES'
0.00 2 quiet
1.00 2 quiet
1.01 2 not_quiet
1.87 2 not_quiet
7.50 15 quiet
7.51 15 not_quiet
30.34 15 not_quiet
CASES
finish
