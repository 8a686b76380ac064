#!/usr/bin/env bash
# shellcheck disable=SC2016 # sed's and grep's patterns hold the documents' literal ` and $
# What docs/releasing.md and docs/building.md say of the release path, held to the files that
# decide it: the exit statuses' table to package/ExitStatuses.nsh, every variable the release
# scripts read from the environment documented, the placeholder addresses and the time-stamp
# bound as the scripts have them.
#   releasing-test.sh SOURCE_DIR
set -u
top=${1:?usage: releasing-test.sh SOURCE_DIR}
# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"
releasing=$top/docs/releasing.md building=$top/docs/building.md

# "| 5 | meaning | `custom`, ..." rows against "!define EXIT_X 5 ; custom" lines.
documented=$(sed -n 's/^| \([0-9]\) | [^|]* | `\([A-Za-z]*\)`.*|$/\1 \2/p' "$releasing")
defined=$(sed -n 's/^!define EXIT_[A-Z_]* \([0-9][0-9]*\) *; *\([A-Za-z]*\) *$/\1 \2/p' "$top/package/ExitStatuses.nsh" | awk '$1 != 0')
expect "releasing.md's exit statuses are ExitStatuses.nsh's" "$(tr '\n' ' ' <<<"$defined")" "$(tr '\n' ' ' <<<"$documented")"

# Every SIGN_* and *_URL the release scripts take from the environment, but those make dist
# sets itself for the scripts it runs.
scripts=("$top"/scripts/{dist,sign,manifests,setup-exe,verify-release}.sh "$top/Makefile")
own=$(grep -ohE 'export SIGN_[A-Z0-9_]+=' "${scripts[@]}" | sed 's/^export //; s/=$//' | sort -u)
variables=$(grep -ohE '\$\{?(SIGN_[A-Z0-9_]+|[A-Z]+_URL)' "${scripts[@]}" | tr -d '${' | sort -u | comm -23 - <(echo "$own"))
for name in $variables; do
  check "$name is documented" grep -qE "(\`|[[:space:]])$name(\`|=)" "$releasing" "$building"
done

while read -r placeholder; do
  shown=${placeholder//\{version\}/<version>}
  check "releasing.md names the placeholder $shown" grep -qF "\`$shown\`" "$releasing"
done < <(grep -oE "https://example\.invalid/[a-z/]*(v\{version\})?" "$top/scripts/manifests.sh" | sort -u)
bound=$(sed -n 's/^timeout=\${SIGN_TIMESTAMP_TIMEOUT:-\([0-9]*\)}$/\1/p' "$top/scripts/sign.sh")
check "building.md gives the time-stamp bound, $bound s" grep -qF "seconds ($bound unless given)" "$building"
finish
