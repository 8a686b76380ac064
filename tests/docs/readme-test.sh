#!/usr/bin/env bash
# The zip's README.txt says in fewer words what docs/install.md says; the literals a user types
# or looks for (switches, folders, registry keys, shell: places) are the same in both: each one
# README.txt names, install.md names too. Its prose is kept in step by hand.
#   readme-test.sh SOURCE_DIR
set -u
top=$(realpath "${1:?usage: readme-test.sh SOURCE_DIR}")
. "$top/tests/lib/checks.sh"
readme=$top/package/README.txt install=$top/docs/install.md
if [ ! -f "$readme" ] || [ ! -f "$install" ]; then die "no $readme or $install"; fi

# literals FILE: switches (/S, /AUTOSTART=0, _?=FOLDER), anything with a backslash (a folder, a
# key; a line's break splits one into parts, each checked), and shell: places.
literals() {
  # shellcheck disable=SC2016 # the backquotes are Markdown's, not the shell's
  grep -oE '(^|[[:space:]("])(/[A-Z]+(=[A-Za-z0-9]+)?|_\?=[A-Z]+)|[^[:space:]`"(]*\\[^[:space:]`")]*|shell:[a-z]+' "$1" |
    sed -E 's/^[[:space:]("]+//; s/[.,;:]+$//' | sort -u
}
found=$(literals "$readme")
[ -n "$found" ] || die "no literal found in $readme"
while IFS= read -r literal; do
  check "README.txt's $literal is install.md's too" grep -qF -- "$literal" "$install"
done <<<"$found"
finish
