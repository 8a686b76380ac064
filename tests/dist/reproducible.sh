#!/usr/bin/env bash
# Builds the release package of the commit HEAD twice, in two fresh clones in folders of
# different path lengths, and requires bit-identical executables, zips and setups; then checks
# what the zip holds and leaves its files in DIR/unpacked for the smoke run on the Wine desktop
# (the setup's tests take the setup from DIR/a/out).
#   reproducible.sh DIR OBJDUMP
# Uncommitted changes are not built (the package never holds them); scripts/dist.sh itself is
# taken from the working tree.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DIR OBJDUMP" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1 objdump=$2

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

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
[ "$version" == "$expected_version" ] && pass "zip named for version $version" ||
  fail "zip named for version $version, the sources say $expected_version"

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
  [ "$table" == " 0 0" ] && pass "$(basename "$file") carries no signature" ||
    fail "$(basename "$file") has a certificate table (offset and size:$table)"
done
sigs=$(cd "$short/out" && ls ./*.sig 2>/dev/null)
[ -z "$sigs" ] && pass "no signature beside the release" || fail "signatures beside an unsigned release: $sigs"

# What a user gets.
sums_listed=$(awk '{ print $2 }' "$short/out/$sums" 2>/dev/null | tr '\n' ' ')
[ "$sums_listed" == "$zip $setup " ] && pass "$sums lists $sums_listed" || fail "$sums lists '$sums_listed', expected $zip $setup"
(cd "$short/out" && sha256sum --quiet -c "$sums") && pass "$sums matches" || fail "$sums does not match the files"
# The setup is 32-bit like the release, and says what it is and which version.
magic=$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$short/out/$setup") + 24 ))" -N2 "$short/out/$setup" | tr -d ' ')
[ "$magic" == 0b01 ] && pass "$setup is PE32" || fail "$setup has optional header magic $magic, not PE32"
strings=${objdump%objdump}strings
info=$("$strings" -a -el "$short/out/$setup")
for entry in "Notifier Setup" "$version"; do
  grep -qxF "$entry" <<<"$info" && pass "$setup's version resource says $entry" || fail "$setup's version resource lacks $entry"
done
names=$(unzip -Z1 "$short/out/$zip" | tr '\n' ' ')
[ "$names" == "Notifier.exe README.txt LICENSE.txt " ] && pass "zip holds $names" ||
  fail "zip holds '$names', expected Notifier.exe README.txt LICENSE.txt"
unpacked=$dir/unpacked
mkdir -p "$unpacked"
unzip -q -o "$short/out/$zip" -d "$unpacked" || fail "cannot unpack $zip"
cmp -s "$unpacked/Notifier.exe" "$exe_a" && pass "the zip's Notifier.exe is the built one" ||
  fail "the zip's Notifier.exe differs from $exe_a"
magic=$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$unpacked/Notifier.exe") + 24 ))" -N2 "$unpacked/Notifier.exe" | tr -d ' ')
[ "$magic" == 0b01 ] && pass "the zip's Notifier.exe is PE32 (the i686 release)" || fail "the zip's Notifier.exe has optional header magic $magic, not PE32"
for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$unpacked/$text") crlf=$(grep -c $'\r$' "$unpacked/$text")
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && pass "$text has CRLF line ends" ||
    fail "$text: $crlf of $lines lines end in CRLF"
done
grep -q "^Notifier $version"$'\r$' "$unpacked/README.txt" && pass "README.txt names version $version" ||
  fail "README.txt does not start with 'Notifier $version'"
grep -q '@[A-Z]*@' "$unpacked/README.txt" && fail "README.txt holds an unfilled @PLACEHOLDER@" || pass "README.txt is filled in"
grep -q '^MIT License' "$unpacked/LICENSE.txt" && pass "LICENSE.txt is the MIT licence" || fail "LICENSE.txt is not the MIT licence"
# Each entry carries the commit's time, so that a rebuild gives the same archive.
commit_day=$(TZ=UTC0 date -d "@$(git -C "$top" log -1 --format=%ct "$commit")" +%Y-%m-%d)
days=$(unzip -Z -T "$short/out/$zip" | awk '$1 ~ /^-/ { print substr($7, 1, 8) }' | sort -u | tr '\n' ' ')
[ "$days" == "${commit_day//-/} " ] && pass "entries dated the commit's day $commit_day" ||
  fail "entries dated '$days', expected the commit's day $commit_day"
finish
