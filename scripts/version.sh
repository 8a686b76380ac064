#!/usr/bin/env bash
# Prints Notifier's version: the latest release tag (vMAJOR.MINOR.PATCH) reachable from HEAD when
# the sources are a git checkout that has one, otherwise the file VERSION at the top.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
version=""
if tag=$(git -C "$top" describe --tags --abbrev=0 --match 'v[0-9]*' 2>/dev/null); then
  version=${tag#v}
else
  version=$(tr -d ' \r\n' <"$top/VERSION")
fi
# The version resource holds four 16-bit numbers: refuse what would not fit there.
if ! [[ $version =~ ^([0-9]{1,5})\.([0-9]{1,5})\.([0-9]{1,5})$ ]] ||
  ((BASH_REMATCH[1] > 65535 || BASH_REMATCH[2] > 65535 || BASH_REMATCH[3] > 65535)); then
  echo "version: '$version' (from ${tag:-VERSION}) is not MAJOR.MINOR.PATCH" >&2
  exit 1
fi
echo "$version"
