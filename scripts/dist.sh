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
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 OUT_DIR [WORK_DIR [COMMIT]]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
work=${2:-$top/build/dist}
say() { echo "dist: $*"; }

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

# Windows users read text files with CRLF line ends.
stage=$work/package
mkdir -p "$stage"
cp "$exe" "$stage/Notifier.exe"
sed "s/@VERSION@/$version/g; s/\$/\r/" "$src/package/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$src/LICENSE" >"$stage/LICENSE.txt"
stamp=$(git -C "$src" log -1 --format=%ct "$commit")
chmod 644 "$stage"/*
touch -d "@$stamp" "$stage"/*

zip=Notifier-$version.zip setup=Notifier-$version-setup.exe sums=Notifier-$version.sha256
rm -f "$out/$zip" "$out/$setup" "$out/$sums"
# -X leaves out owner and extra time fields; zip writes local time, so the zone is fixed.
(cd "$stage" && TZ=UTC0 zip -X -D -q -9 "$out/$zip" Notifier.exe README.txt LICENSE.txt)
say "wrote $out/$zip"
# The setup's pages show the program's bell, drawn from the same picture as its icon.
picture=$work/setup-picture.bmp
"$src/build/native/tools/icontool" --setup-picture "$src/res/MAINICON.txt" "$picture"
bash "$src/scripts/setup-exe.sh" "$stage" "$version" "$src/build/win32/res/MAINICON.ico" "$picture" "$out/$setup"
say "wrote $out/$setup"
(cd "$out" && sha256sum "$zip" "$setup" >"$sums")
cat "$out/$sums"
# Last, so that they carry the sums of the files as published; RELEASE_URL: see manifests.sh.
bash "$src/scripts/manifests.sh" "$out" "$version" "${RELEASE_URL:-}"
