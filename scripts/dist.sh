#!/usr/bin/env bash
# Builds the release package from the commit HEAD, in a fresh clone, so that nothing from the
# working tree (uncommitted changes, earlier builds) gets in:
#   dist.sh OUT_DIR [WORK_DIR [COMMIT]]
# writes OUT_DIR/Notifier-VERSION.zip (Notifier.exe, README.txt, LICENSE.txt), the setup
# Notifier-VERSION-setup.exe that installs the same files, and Notifier-VERSION.sha256 with the
# sums of both. WORK_DIR (default build/dist) holds the clone and its build, which stay for
# inspection; the executable is WORK_DIR/src/build/win32/Notifier.exe.
# The same commit gives the same bytes wherever it is built: the image has no time stamp and
# no path, the archive's entries carry the commit's time, fixed modes and a fixed order, and
# the setup stores no file times (its NSIS stub's header time is that of the stub's build).
# Signed when the environment names a signing identity (scripts/sign.sh): the program before it
# is packed, the uninstaller as the setup is built, the setup itself, each signature also written
# alone beside the release (Notifier-VERSION-FILE.sig); the signing time is the commit's, unless
# a time-stamp server is given. SIGN_ATTACH=DIR instead attaches the signatures found in DIR, as
# scripts/verify-release.sh does to rebuild a signed release.
# RELEASE_URL and PROJECT_URL, the addresses of the release's files and of the project
# (scripts/manifests.sh), are checked before anything is built; the project's goes into
# README.txt, the setup's installed-apps entry and the manifests. A run that fails leaves no
# release in OUT_DIR: the earlier one's files and manifests are removed first.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 OUT_DIR [WORK_DIR [COMMIT]]" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=${2:-$top/build/dist}
say() { echo "dist: $*"; }

rm -f "$out"/Notifier-*.zip "$out"/Notifier-*-setup.exe "$out"/Notifier-*.sha256 "$out"/Notifier-*.sig
rm -rf "$out/winget" "$out/scoop"
bash "$top/scripts/manifests.sh" --check "${RELEASE_URL:-}" "${PROJECT_URL:-}"

if [ -n "${SIGN_ATTACH:-}" ]; then
  signing=attach
  SIGN_ATTACH=$(cd "$SIGN_ATTACH" && pwd)
elif [ -n "${SIGN_PKCS12:-}${SIGN_CERT:-}${SIGN_KEY:-}" ]; then
  signing=sign
  # The signing steps run in other folders (makensis runs two of them).
  for name in SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE; do
    [ -z "${!name:-}" ] || export "$name=$(realpath "${!name}")"
  done
  # Before the build, so that a wrong password or an expired certificate costs no time.
  bash "$top/scripts/sign.sh" check | sed 's/^/dist: /'
else
  signing=""
  say "no signing identity (SIGN_PKCS12, or SIGN_CERT and SIGN_KEY): the release is not signed"
fi

commit=$(git -C "$top" rev-parse --verify "${3:-HEAD}^{commit}")
if [ -z "${3:-}" ] && [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
  say "the working tree has uncommitted changes; they are not in the package, which is built from $commit"
fi

rm -rf "$work"
mkdir -p "$work"
src=$work/src
git clone -q --no-checkout "$top" "$src"
git -C "$src" -c advice.detachedHead=false checkout -q --detach "$commit"
version=$(bash "$src/scripts/version.sh")
say "Notifier $version from $commit in $src"

# Only what the release needs: the two host tools its build runs, then the i686 program.
cmake -S "$src" -B "$src/build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$work/native.log" ||
  { cat "$work/native.log"; exit 1; }
cmake --build "$src/build/native" --target defcheck icontool >>"$work/native.log" ||
  { cat "$work/native.log"; exit 1; }
cmake -S "$src" -B "$src/build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-gcc-i686.cmake" -DNOTIFIER_BUILD_NAME=win32 \
  -DNOTIFIER_DEFCHECK="$src/build/native/tools/defcheck" -DNOTIFIER_ICONTOOL="$src/build/native/tools/icontool" \
  >"$work/win32.log" || { cat "$work/win32.log"; exit 1; }
cmake --build "$src/build/win32" --target Notifier >>"$work/win32.log" || { cat "$work/win32.log"; exit 1; }
exe=$src/build/win32/Notifier.exe

stamp=$(git -C "$src" log -1 --format=%ct "$commit")
zip=Notifier-$version.zip setup=Notifier-$version-setup.exe sums=Notifier-$version.sha256
signatures=()
[ -z "$signing" ] || signatures=("Notifier-$version-Notifier.exe.sig" "Notifier-$version-uninstall.exe.sig" "Notifier-$version-setup.exe.sig")
# The release is made here and moved to OUT_DIR once whole: a failed signing leaves nothing there.
release=$work/release
mkdir -p "$release"
if [ "$signing" == attach ]; then
  for sig in "${signatures[@]}"; do
    cp "$SIGN_ATTACH/$sig" "$release/" || { echo "dist: no signature $sig in $SIGN_ATTACH" >&2; exit 1; }
  done
fi
export SIGN_TIME=$stamp

# Windows users read text files with CRLF line ends.
stage=$work/package
mkdir -p "$stage"
cp "$exe" "$stage/Notifier.exe"
[ -z "$signing" ] || bash "$src/scripts/sign.sh" "$signing" "$stage/Notifier.exe" "$release/${signatures[0]}" Notifier
project=${PROJECT_URL:-https://example.invalid/notifier}
sed "s/@VERSION@/$version/g; s|@PROJECT_URL@|${project%/}|g; s/\$/\r/" "$src/package/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
chmod 644 "$stage"/*
touch -d "@$stamp" "$stage"/*

# -X leaves out owner and extra time fields; zip writes local time, so the zone is fixed.
(cd "$stage" && TZ=UTC0 zip -X -D -q -9 "$release/$zip" Notifier.exe README.txt LICENSE.txt)
# The setup's pages show the program's bell, drawn from the same picture as its icon.
picture=$work/setup-picture.bmp
"$src/build/native/tools/icontool" --setup-picture "$src/res/MAINICON.txt" "$picture"
steps=()
[ -z "$signing" ] || steps=("$signing" "$release/${signatures[1]}" "$release/${signatures[2]}")
bash "$src/scripts/setup-exe.sh" "$stage" "$version" "$src/build/win32/res/MAINICON.ico" "$picture" "$release/$setup" "${steps[@]}"
(cd "$release" && sha256sum "$zip" "$setup" >"$sums")
# Last, so that they carry the sums of the files as published.
bash "$src/scripts/manifests.sh" "$release" "$version" "$(TZ=UTC0 date -d "@$stamp" +%F)" "${RELEASE_URL:-}" "${PROJECT_URL:-}"
for file in "$zip" "$setup" "${signatures[@]}" "$sums" winget scoop; do
  mv "$release/$file" "$out/"
done
say "wrote $zip, $setup${signing:+, their signatures alone}, $sums and the manifests into $out"
cat "$out/$sums"
