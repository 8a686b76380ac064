#!/usr/bin/env bash
# The signed release, with a certificate authority and code-signing certificates made here and
# thrown away: identities that cannot sign stop make dist before the build, with their reason
# and nothing in its output; a signed make dist gives a program and a setup that the authority
# accepts and another refuses, with right checksums, the commit's time and the unsigned program
# under the signature; scripts/verify-release.sh rebuilds the release byte for byte from its
# published signatures and notices a file that is not. Leaves for the Wine cases the unpacked
# signed program (DIR/unpacked), the signed setup (DIR/a/out), a signed copy of the x86-64
# build (DIR/win64) and the authorities (DIR/ca.pem, DIR/other-ca.pem).
#   signing.sh DIR WIN64_EXE
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 DIR WIN64_EXE" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1 win64_exe=$2

passed=0 failed=0
pass() { passed=$((passed + 1)); echo "ok   $*"; }
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
  exit
}
die() { fail "$*"; finish; }

rm -rf "$dir"
mkdir -p "$dir/keys"
keys=$dir/keys
commit=$(git -C "$top" rev-parse --verify HEAD)
stamp=$(git -C "$top" log -1 --format=%ct "$commit")
version=$(bash "$top/scripts/version.sh")
zip=Notifier-$version.zip setup=Notifier-$version-setup.exe
signatures=("Notifier-$version-Notifier.exe.sig" "Notifier-$version-uninstall.exe.sig" "Notifier-$version-setup.exe.sig")

# --- Throwaway identities.
authority() {  # authority NAME: NAME.key, NAME.pem
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.pem" -days 2 \
    -subj "/CN=Notifier test authority $1" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
signer() {  # signer NAME DAYS EXTENDED_KEY_USAGE: NAME.p12 under the password in password.txt
  openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" -subj "/CN=Notifier test $1" 2>/dev/null &&
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$3" >"$keys/$1.ext" &&
    openssl x509 -req -in "$keys/$1.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial -days "$2" \
      -extfile "$keys/$1.ext" -out "$keys/$1.pem" 2>/dev/null &&
    openssl pkcs12 -export -inkey "$keys/$1.key" -in "$keys/$1.pem" -certfile "$keys/ca.pem" \
      -passout "file:$keys/password.txt" -out "$keys/$1.p12"
}
# A password file as an editor leaves it, with a line end.
echo 'correct horse' >"$keys/password.txt"
echo 'wrong horse' >"$keys/wrong.txt"
authority ca && authority other-ca && signer signer 2 codeSigning && signer expired 0 codeSigning &&
  signer server 2 serverAuth || die "cannot make the test certificates"
cp "$keys/ca.pem" "$keys/other-ca.pem" "$dir/"

# --- Identities that cannot sign: make dist stops before building, says why, writes nothing.
while IFS='|' read -r name p12 password reason; do
  out=$dir/refused-$name
  mkdir -p "$out"
  log=$(SIGN_PKCS12=$keys/$p12 SIGN_PASSWORD_FILE=$keys/$password \
    bash "$top/scripts/dist.sh" "$out" "$dir/refused-build" "$commit" 2>&1)
  status=$?
  check "$name: make dist fails" test "$status" -ne 0
  grep -qF "$reason" <<<"$log" && pass "$name: it says \"$reason\"" || fail "$name: no \"$reason\" in: $log"
  check "$name: nothing built" test ! -e "$dir/refused-build/src"
  check "$name: nothing in its output folder" test -z "$(ls -A "$out")"
done <<EOF
wrong password|signer.p12|wrong.txt|wrong password
expired certificate|expired.p12|password.txt|has expired
server certificate|server.p12|password.txt|not for code signing
EOF

# --- The signed release.
export SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt
if ! bash "$top/scripts/dist.sh" "$dir/a/out" "$dir/a/build" "$commit" >"$dir/a.log" 2>&1; then
  cat "$dir/a.log"
  die "signed make dist failed"
fi
unset SIGN_PKCS12 SIGN_PASSWORD_FILE
out=$dir/a/out
for file in "$zip" "$setup" "Notifier-$version.sha256" "${signatures[@]}"; do
  check "signed make dist wrote $file" test -s "$out/$file"
done
for sig in "${signatures[@]}"; do
  check "$sig is a PEM PKCS#7 signature" openssl pkcs7 -in "$out/$sig" -noout
done
mkdir -p "$dir/unpacked"
unzip -q -o "$out/$zip" -d "$dir/unpacked" || die "cannot unpack $zip"
program=$dir/unpacked/Notifier.exe unsigned=$dir/a/build/src/build/win32/Notifier.exe

# What Windows would say: trusted under the authority that issued the certificate, and under
# no other.
verifies() { osslsigncode verify -CAfile "$2" -in "$1" >"$1.verify-$(basename "$2").log" 2>&1; }
commit_time=$(TZ=UTC0 date -d "@$stamp" '+%b %e %H:%M:%S %Y GMT')
for file in "$program" "$out/$setup"; do
  name=$(basename "$file")
  check "$name verifies under the test authority" verifies "$file" "$keys/ca.pem"
  check "$name is refused under another authority" test "$(verifies "$file" "$keys/other-ca.pem"; echo $?)" -ne 0
  read -r stored computed < <(perl "$top/tests/dist/pe-checksum.pl" "$file")
  [ "$stored" == "$computed" ] && pass "$name's PE checksum is right ($stored)" ||
    fail "$name's PE checksum is $stored, its bytes sum to $computed"
  grep -qF "Signing time: $commit_time" "$file.verify-ca.pem.log" && pass "$name signed at the commit's time, $commit_time" ||
    fail "$name: no signing time $commit_time in $file.verify-ca.pem.log"
done
osslsigncode remove-signature -in "$program" -out "$dir/removed.exe" >/dev/null 2>&1
check "the signed program without its signature is the unsigned build" cmp "$dir/removed.exe" "$unsigned"
# Without a time-stamp server, signing is a function of the file, the identity and the time.
cp "$unsigned" "$dir/again.exe"
SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt SIGN_TIME=$stamp \
  bash "$top/scripts/sign.sh" sign "$dir/again.exe" "$dir/again.sig" Notifier
check "signing the program again gives the same bytes" cmp "$dir/again.exe" "$program"
check "and the same signature alone" cmp "$dir/again.sig" "$out/${signatures[0]}"

# A server that does not answer fails the signing and leaves the file as it was.
cp "$unsigned" "$dir/stamped.exe"
log=$(SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt SIGN_TIMESTAMP_URL=http://127.0.0.1:9/ \
  bash "$top/scripts/sign.sh" sign "$dir/stamped.exe" "$dir/stamped.sig" Notifier 2>&1)
check "a time-stamp server that does not answer fails the signing" test $? -ne 0
grep -qF "time-stamp server http://127.0.0.1:9/" <<<"$log" && pass "it names the server" || fail "the server is not named in: $log"
check "the file is left unsigned" cmp "$dir/stamped.exe" "$unsigned"
check "no signature is written" test ! -e "$dir/stamped.sig"

# The x86-64 build signs and verifies the same way.
mkdir -p "$dir/win64"
cp "$win64_exe" "$dir/win64/Notifier.exe"
SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt SIGN_TIME=$stamp \
  bash "$top/scripts/sign.sh" sign "$dir/win64/Notifier.exe" "$dir/win64/Notifier.exe.sig" Notifier
check "the signed x86-64 build verifies under the test authority" verifies "$dir/win64/Notifier.exe" "$keys/ca.pem"

# --- Anyone's check: a rebuild from the commit with the published signatures attached.
if bash "$top/scripts/verify-release.sh" "$out" "$commit" "$dir/verify" >"$dir/verify.log" 2>&1; then
  pass "verify-release.sh rebuilds the signed release byte for byte"
else
  cat "$dir/verify.log"
  fail "verify-release.sh does not rebuild the signed release"
fi
# A setup changed after it was published: one byte of its signature.
cp -r "$out" "$dir/changed"
at=$(($(stat -c %s "$dir/changed/$setup") - 100))
byte=$(od -An -tu1 -j "$at" -N1 "$dir/changed/$setup")
printf "\\$(printf %o $((byte ^ 255)))" | dd of="$dir/changed/$setup" bs=1 seek="$at" conv=notrunc status=none
if bash "$top/scripts/verify-release.sh" "$dir/changed" "$commit" "$dir/verify-changed" >"$dir/verify-changed.log" 2>&1; then
  fail "verify-release.sh takes a changed setup for the release"
else
  grep -q "DIFFERS: $setup" "$dir/verify-changed.log" && pass "verify-release.sh finds the changed setup" ||
    { cat "$dir/verify-changed.log"; fail "verify-release.sh failed without naming the changed setup"; }
fi
finish
