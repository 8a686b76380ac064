#!/usr/bin/env bash
# docs/install.md's tables against the setup: the exit statuses are those of
# package/ExitStatuses.nsh, and the switches those the setup's reader knows (package/Switches.nsh),
# each of them in the table and nothing else.
#   install-test.sh SOURCE_DIR
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
top=$1
# shellcheck source=tests/lib/checks.sh disable=SC1091
. "$top/tests/lib/checks.sh"
doc=$top/docs/install.md

# The rows of the table under a heading: its first column, one per line.
first_column() {
  awk -v heading="$1" '
    /^## / { inside = ($0 == "## " heading); next }
    inside && /^\| *[^|-]/ && !/^\| *(status|switch) *\|/ { sub(/^\| */, ""); sub(/ *\|.*/, ""); print }' "$doc"
}

statuses=$(sed -n 's/^!define EXIT_[A-Z_]* \([0-9]*\) .*/\1/p' "$top/package/ExitStatuses.nsh" | sort -n | tr '\n' ' ')
documented=$(first_column "Exit statuses" | sort -n | tr '\n' ' ')
[ -n "$statuses" ] || die "no !define EXIT_ line in package/ExitStatuses.nsh"
expect "the exit statuses in docs/install.md, as package/ExitStatuses.nsh defines them" \
  "$statuses" "$documented"

# Each switch the reader knows, as the table writes it: `/S`, `/AUTOSTART=0`, `/D=FOLDER`.
switches=$(sed -n 's/^!define SWITCH_[A-Z]* "\(.*\)"$/\1/p' "$top/package/Switches.nsh")
forms=$(first_column "Silent runs" | grep -o "\`[^\`]*\`" | tr -d "\`")
[ -n "$switches" ] || die "no !define SWITCH_ line in package/Switches.nsh"
for switch in $switches; do
  check "docs/install.md's switch table has $switch" grep -qF -- "$switch" <<<"$forms"
done
for form in $forms; do
  known=""
  for switch in $switches; do
    if [ "$form" == "$switch" ] || { [ "${switch: -1}" == "=" ] && [ "${form#"$switch"}" != "$form" ]; }; then
      known=$switch
    fi
  done
  check "docs/install.md's $form is a switch the setup reads" test -n "$known"
done
finish
