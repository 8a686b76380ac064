#!/usr/bin/env bash
# Builds the release package of the commit HEAD twice, in two fresh clones in folders of
# different path lengths, and requires bit-identical executables, zips and setups; then checks
# what the zip holds and leaves its files in DIR/unpacked for the smoke run on the Wine desktop
# (the setup's tests take the setup from DIR/a/out).
#   reproducible.sh DIR OBJDUMP RELEASE_URL PROJECT_URL
# The two addresses are make dist's, as for a submission.
# Uncommitted changes are not built (the package never holds them); scripts/dist.sh itself is
# taken from the working tree.
set -uo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 DIR OBJDUMP RELEASE_URL PROJECT_URL" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1 objdump=$2
export RELEASE_URL=$3 PROJECT_URL=$4

# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"

# Where the bytes that differ lie: "offset (section)" for the first few, and how many there are.
differences() {
  local a=$1 b=$2 sections="" name size offset
  # objdump -h: index, name, size, VMA, LMA, file offset, ...
  while read -r _ name size _ _ offset _; do
    ((16#$offset)) && sections+="$name $((16#$offset)) $((16#$size)) "  # .bss has no bytes in the file
  done < <("$objdump" -h "$a" 2>/dev/null | grep -E '^ +[0-9]+ ')
  cmp -l "$a" "$b" | awk -v sections="$sections" '
    BEGIN { n = split(sections, f, " ") }
    function where(offset,   i) {
      for (i = 1; i + 2 <= n; i += 3) if (offset >= f[i + 1] + 0 && offset < f[i + 1] + f[i + 2]) return f[i]
      return "the headers"
    }
    { count++; if (count <= 8) shown = shown sprintf("\n    offset %d%s: %s vs %s (octal)", $1 - 1, n ? " in " where($1 - 1) : "", $2, $3) }
    END { printf "%d bytes differ, the first:%s\n", count, shown }'
  local sa sb
  sa=$(stat -c %s "$a") sb=$(stat -c %s "$b")
  [ "$sa" -eq "$sb" ] || echo "    sizes differ: $sa and $sb bytes"
}

rm -rf "$dir"
mkdir -p "$dir"
short=$dir/a long=$dir/a-second-clone-in-a-folder-with-a-much-longer-path
# Both builds take the commit HEAD is now, should it move meanwhile; the release without a
# signing identity, whatever this shell has.
commit=$(git -C "$top" rev-parse --verify HEAD)
unset SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL SIGN_ATTACH
for work in "$short" "$long"; do
  if ! bash "$top/scripts/dist.sh" "$work/out" "$work/build" "$commit" >"$work.log" 2>&1; then
    cat "$work.log"
    fail "make dist in $work failed"
    finish
  fi
done

zip=$(cd "$short/out" && ls Notifier-*.zip 2>/dev/null)
[ "$(wc -w <<<"$zip")" -eq 1 ] || { fail "expected one Notifier-VERSION.zip in $short/out, found: ${zip:-none}"; finish; }
version=${zip#Notifier-}
version=${version%.zip}
expected_version=$(bash "$top/scripts/version.sh")
if [ "$version" == "$expected_version" ]; then
  pass "zip named for version $version"
else
  fail "zip named for version $version, the sources say $expected_version"
fi

exe_a=$short/build/src/build/win32/Notifier.exe exe_b=$long/build/src/build/win32/Notifier.exe
if cmp -s "$exe_a" "$exe_b"; then
  pass "Notifier.exe built in two folders is bit-identical ($(stat -c %s "$exe_a") bytes)"
else
  fail "Notifier.exe differs between $exe_a and $exe_b: $(differences "$exe_a" "$exe_b")"
fi
for clone in "$short" "$long"; do
  if grep -qaF "$clone" "$clone/build/src/build/win32/Notifier.exe"; then
    fail "Notifier.exe built in $clone holds its build folder's path"
  else
    pass "Notifier.exe holds no path of $clone"
  fi
done
if cmp -s "$short/out/$zip" "$long/out/$zip"; then
  pass "$zip is bit-identical"
else
  fail "$zip differs: $(differences "$short/out/$zip" "$long/out/$zip")"
fi

setup=Notifier-$version-setup.exe sums=Notifier-$version.sha256
if cmp -s "$short/out/$setup" "$long/out/$setup"; then
  pass "$setup is bit-identical ($(stat -c %s "$short/out/$setup") bytes)"
else
  fail "$setup differs: $(differences "$short/out/$setup" "$long/out/$setup")"
fi

# Unsigned: no certificate table in either executable (its data directory, the fifth, is
# empty) and no signature beside them.
for file in "$exe_a" "$short/out/$setup"; do
  pe=$(od -An -tu4 -j60 -N4 "$file")
  table=$(od -An -tu4 -j$((pe + 24 + 96 + 4 * 8)) -N8 "$file" | tr -s ' ')
  if [ "$table" == " 0 0" ]; then
    pass "$(basename "$file") carries no signature"
  else
    fail "$(basename "$file") has a certificate table (offset and size:$table)"
  fi
done
sigs=$(cd "$short/out" && ls ./*.sig 2>/dev/null)
if [ -z "$sigs" ]; then
  pass "no signature beside the release"
else
  fail "signatures beside an unsigned release: $sigs"
fi

# What a user gets.
sums_listed=$(awk '{ print $2 }' "$short/out/$sums" 2>/dev/null | tr '\n' ' ')
if [ "$sums_listed" == "$zip $setup " ]; then
  pass "$sums lists $sums_listed"
else
  fail "$sums lists '$sums_listed', expected $zip $setup"
fi
if (cd "$short/out" && sha256sum --quiet -c "$sums"); then
  pass "$sums matches"
else
  fail "$sums does not match the files"
fi
# The setup is 32-bit like the release, and says what it is and which version.
magic=$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$short/out/$setup") + 24 ))" -N2 "$short/out/$setup" | tr -d ' ')
if [ "$magic" == 0b01 ]; then
  pass "$setup is PE32"
else
  fail "$setup has optional header magic $magic, not PE32"
fi
strings=${objdump%objdump}strings
info=$("$strings" -a -el "$short/out/$setup")
for entry in "Notifier Setup" "$version"; do
  if grep -qxF "$entry" <<<"$info"; then
    pass "$setup's version resource says $entry"
  else
    fail "$setup's version resource lacks $entry"
  fi
done
names=$(unzip -Z1 "$short/out/$zip" | tr '\n' ' ')
if [ "$names" == "Notifier.exe README.txt LICENSE.txt " ]; then
  pass "zip holds $names"
else
  fail "zip holds '$names', expected Notifier.exe README.txt LICENSE.txt"
fi
unpacked=$dir/unpacked
mkdir -p "$unpacked"
unzip -q -o "$short/out/$zip" -d "$unpacked" || fail "cannot unpack $zip"
if cmp -s "$unpacked/Notifier.exe" "$exe_a"; then
  pass "the zip's Notifier.exe is the built one"
else
  fail "the zip's Notifier.exe differs from $exe_a"
fi
magic=$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$unpacked/Notifier.exe") + 24 ))" -N2 "$unpacked/Notifier.exe" | tr -d ' ')
if [ "$magic" == 0b01 ]; then
  pass "the zip's Notifier.exe is PE32 (the i686 release)"
else
  fail "the zip's Notifier.exe has optional header magic $magic, not PE32"
fi
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$unpacked/$text") crlf=$(grep -c $'\r$' "$unpacked/$text")
  if [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ]; then
    pass "$text has CRLF line ends"
  else
    fail "$text: $crlf of $lines lines end in CRLF"
  fi
done
if grep -q "^Notifier $version"$'\r$' "$unpacked/README.txt"; then
  pass "README.txt names version $version"
else
  fail "README.txt does not start with 'Notifier $version'"
fi
if grep -q '@[A-Z_]*@' "$unpacked/README.txt"; then fail "README.txt holds an unfilled @PLACEHOLDER@"; else pass "README.txt is filled in"; fi
check "README.txt names the project page, $PROJECT_URL" grep -qx "Project page: $PROJECT_URL"$'\r' "$unpacked/README.txt"
if grep -q '^MIT License' "$unpacked/LICENSE.txt"; then
  pass "LICENSE.txt is the MIT licence"
else
  fail "LICENSE.txt is not the MIT licence"
fi
# Each entry carries the commit's time, so that a rebuild gives the same archive.
commit_day=$(TZ=UTC0 date -d "@$(git -C "$top" log -1 --format=%ct "$commit")" +%Y-%m-%d)
days=$(unzip -Z -T "$short/out/$zip" | awk '$1 ~ /^-/ { print substr($7, 1, 8) }' | sort -u | tr '\n' ' ')
if [ "$days" == "${commit_day//-/} " ]; then
  pass "entries dated the commit's day $commit_day"
else
  fail "entries dated '$days', expected the commit's day $commit_day"
fi
finish
