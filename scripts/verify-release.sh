#!/usr/bin/env bash
# Checks that a published release is this source: rebuilds it from the commit, unsigned, attaches
# the release's published signatures (Notifier-VERSION-*.sig, when it has them), and compares
# the zip and the setup with the published ones, byte for byte:
#   verify-release.sh RELEASE_DIR [COMMIT [WORK_DIR]]
# RELEASE_DIR holds Notifier-VERSION.zip, Notifier-VERSION-setup.exe and, for a signed release,
# the signatures; COMMIT defaults to the tag vVERSION, else HEAD; WORK_DIR (default
# build/verify-release) keeps the rebuild for inspection. Exits 0 only if both are the same.
# The project address the release was built with (PROJECT_URL) is read from its README.txt,
# unless the environment gives it.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 RELEASE_DIR [COMMIT [WORK_DIR]]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
published=$(cd "$1" && pwd)
work=${3:-$top/build/verify-release}
say() { echo "verify-release: $*"; }

zips=("$published"/Notifier-*.zip)
if [ ${#zips[@]} -ne 1 ] || [ ! -f "${zips[0]}" ]; then
  say "expected one Notifier-VERSION.zip in $published" >&2
  exit 1
fi
version=${zips[0]##*/Notifier-}
version=${version%.zip}
zip=Notifier-$version.zip setup=Notifier-$version-setup.exe
[ -f "$published/$setup" ] || { say "no $setup in $published" >&2; exit 1; }
commit=${2:-}
if [ -z "$commit" ]; then
  commit=HEAD
  git -C "$top" rev-parse -q --verify "refs/tags/v$version" >/dev/null && commit=v$version
fi
commit=$(git -C "$top" rev-parse --verify "$commit^{commit}")

if [ -z "${PROJECT_URL+set}" ]; then
  PROJECT_URL=$(unzip -p "${zips[0]}" README.txt | tr -d '\r' | sed -n 's/^Project page: //p')
  [ "$PROJECT_URL" != https://example.invalid/notifier ] || PROJECT_URL=""
fi
export PROJECT_URL

# The rebuild never signs: the signatures are the published ones, or none.
unset SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL SIGN_ATTACH
if compgen -G "$published/Notifier-$version-*.sig" >/dev/null; then
  export SIGN_ATTACH=$published
  say "Notifier $version from $commit, with the signatures published in $published"
else
  say "Notifier $version from $commit, unsigned: $published has no signatures"
fi
rm -rf "$work"
mkdir -p "$work/out"
bash "$top/scripts/dist.sh" "$work/out" "$work/build" "$commit" >"$work/dist.log" 2>&1 ||
  { cat "$work/dist.log"; say "the rebuild failed" >&2; exit 1; }

same=0
for file in "$zip" "$setup"; do
  if cmp -s "$published/$file" "$work/out/$file"; then
    say "same: $file, SHA-256 $(sha256sum "$work/out/$file" | cut -d' ' -f1)"
  else
    say "DIFFERS: $file ($(cmp "$published/$file" "$work/out/$file" 2>&1 | sed 's/^[^:]*: //'))"
    same=1
  fi
done
if [ $same -eq 0 ]; then
  say "the release is this source, byte for byte"
else
  say "the release is not what commit $commit builds; the rebuild is in $work/out"
fi
exit $same
