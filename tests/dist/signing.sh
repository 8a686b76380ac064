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

# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"
authorities=()
# shellcheck disable=SC2317 # called by finish
stop_authorities() { [ ${#authorities[@]} -eq 0 ] || kill "${authorities[@]}" 2>/dev/null; }
# shellcheck disable=SC2034 # read by finish
on_finish=stop_authorities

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
# issued NAME DAYS EXTENSIONS ISSUER: NAME.pem and NAME.key, issued by ISSUER (ISSUER.pem, .key).
issued() {
  openssl req -newkey rsa:2048 -nodes -keyout "$keys/$1.key" -out "$keys/$1.csr" -subj "/CN=Notifier test $1" 2>/dev/null &&
    printf '%b' "$3" >"$keys/$1.ext" &&
    openssl x509 -req -in "$keys/$1.csr" -CA "$keys/$4.pem" -CAkey "$keys/$4.key" -CAcreateserial -days "$2" \
      -extfile "$keys/$1.ext" -out "$keys/$1.pem" 2>/dev/null
}
# signer NAME DAYS EXTENDED_KEY_USAGE [ISSUER [CHAIN]]: NAME.p12, under the password in
# password.txt, holding CHAIN (default: the authority ca) beside the certificate.
signer() {
  issued "$1" "$2" "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=$3\n" "${4:-ca}" &&
    openssl pkcs12 -export -inkey "$keys/$1.key" -in "$keys/$1.pem" -certfile "$keys/${5:-ca}.pem" \
      -passout "pass:correct horse" -out "$keys/$1.p12"
}
# A password file as a Windows editor leaves it, with CRLF; one with a second line; a wrong one.
printf 'correct horse\r\n' >"$keys/password.txt"
printf 'correct horse\nsecond line\n' >"$keys/two-lines.txt"
echo 'wrong horse' >"$keys/wrong.txt"
if ! { authority ca && authority other-ca && signer signer 2 codeSigning && signer expired 0 codeSigning &&
    signer server 2 serverAuth &&
    issued intermediate 2 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n' ca &&
    signer orphan 2 codeSigning intermediate ca && authority tsa-ca &&
    issued tsa 2 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' tsa-ca; }; then
  die "cannot make the test certificates"
fi
cp "$keys/ca.pem" "$keys/other-ca.pem" "$dir/"

# --- The time-stamp authorities, one per way of answering.
tsa=$dir/tsa
mkdir -p "$tsa"
cp "$keys/tsa.pem" "$keys/tsa.key" "$tsa/"
cp "$keys/tsa-ca.pem" "$tsa/chain.pem"
modes=(good garbage refuse stall other broken)
declare -A ts
for mode in "${modes[@]}"; do
  python3 "$top/tests/dist/tsa.py" "$mode" "$tsa" 2>>"$tsa/log" &
  authorities+=($!)
done
for mode in "${modes[@]}"; do
  await 30 test -s "$tsa/$mode.port" || die "the $mode time-stamp authority does not listen: $(cat "$tsa/log")"
  ts[$mode]=http://127.0.0.1:$(cat "$tsa/$mode.port")/
done
# A port that was free a moment ago, and nothing listens on.
ts[closed]=http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/
export SIGN_TIMESTAMP_CA=$keys/tsa-ca.pem SIGN_TIMESTAMP_TIMEOUT=3

# --- What cannot sign: make dist stops before building, says why, and leaves no release in its
# output folder, not even the earlier one there. Each line: name, the environment, the reason.
while IFS='|' read -r name environment reason; do
  out=$dir/refused-$name
  rm -rf "$dir/refused-build"
  mkdir -p "$out/winget/manifests" "$out/scoop"
  touch "$out/Notifier-0.9.0.zip" "$out/Notifier-0.9.0-setup.exe" "$out/Notifier-0.9.0.sha256" "$out/scoop/notifier.json"
  t0=$SECONDS
  # shellcheck disable=SC2086 # the environment's words
  log=$(env ${environment//KEYS/$keys} bash "$top/scripts/dist.sh" "$out" "$dir/refused-build" "$commit" 2>&1)
  status=$?
  check "$name: make dist fails" test "$status" -ne 0
  if grep -qF "$reason" <<<"$log"; then pass "$name: it says \"$reason\""; else fail "$name: no \"$reason\" in: $log"; fi
  check "$name: nothing built" test ! -e "$dir/refused-build/src"
  check "$name: nothing left in its output folder" test -z "$(ls -A "$out")"
  # A request's bound is 3 s: a stalled server holds the check no longer.
  check "$name: stopped within 20 s ($((SECONDS - t0)) s)" test $((SECONDS - t0)) -le 20
done <<EOF
wrong password|SIGN_PKCS12=KEYS/signer.p12 SIGN_PASSWORD_FILE=KEYS/wrong.txt|wrong password
password file of two lines|SIGN_PKCS12=KEYS/signer.p12 SIGN_PASSWORD_FILE=KEYS/two-lines.txt|has 2 lines
expired certificate|SIGN_PKCS12=KEYS/expired.p12 SIGN_PASSWORD_FILE=KEYS/password.txt|has expired
server certificate|SIGN_PKCS12=KEYS/server.p12 SIGN_PASSWORD_FILE=KEYS/password.txt|not for code signing
intermediate missing|SIGN_PKCS12=KEYS/orphan.p12 SIGN_PASSWORD_FILE=KEYS/password.txt|(CN = Notifier test intermediate) is in neither
stalled time-stamp server|SIGN_PKCS12=KEYS/signer.p12 SIGN_PASSWORD_FILE=KEYS/password.txt SIGN_TIMESTAMP_URL=${ts[stall]}|${ts[stall]} did not answer within 3 s
time-stamp server answering garbage|SIGN_PKCS12=KEYS/signer.p12 SIGN_PASSWORD_FILE=KEYS/password.txt SIGN_TIMESTAMP_URL=${ts[garbage]}|${ts[garbage]} answered with no token
http release address|RELEASE_URL=http://downloads.example.org/v{version}|not an https:// address
project address with a fragment|PROJECT_URL=https://example.org/notifier#top|has a query or a fragment
EOF

# --- The signed release.
# With a project address, which verify-release.sh must find in the release to rebuild it.
export SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt PROJECT_URL=https://example.org/notifier
if ! bash "$top/scripts/dist.sh" "$dir/a/out" "$dir/a/build" "$commit" >"$dir/a.log" 2>&1; then
  cat "$dir/a.log"
  die "signed make dist failed"
fi
unset SIGN_PKCS12 SIGN_PASSWORD_FILE PROJECT_URL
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
  if [ "$stored" == "$computed" ]; then pass "$name's PE checksum is right ($stored)"; else fail "$name's PE checksum is $stored, its bytes sum to $computed"; fi
  if grep -qF "Signing time: $commit_time" "$file.verify-ca.pem.log"; then pass "$name signed at the commit's time, $commit_time"; else fail "$name: no signing time $commit_time in $file.verify-ca.pem.log"; fi
done
osslsigncode remove-signature -in "$program" -out "$dir/removed.exe" >/dev/null 2>&1
check "the signed program without its signature is the unsigned build" cmp "$dir/removed.exe" "$unsigned"
# Without a time-stamp server, signing is a function of the file, the identity and the time.
cp "$unsigned" "$dir/again.exe"
SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt SIGN_TIME=$stamp \
  bash "$top/scripts/sign.sh" sign "$dir/again.exe" "$dir/again.sig" Notifier
check "signing the program again gives the same bytes" cmp "$dir/again.exe" "$program"
check "and the same signature alone" cmp "$dir/again.sig" "$out/${signatures[0]}"

# Time-stamped signing, each server alone and then before a good one: a token is kept only from
# a server that answered well, within the bound, and a failure leaves the file as it was.
stamped() {  # stamped NAME SERVERS...: signs a copy of the unsigned build, time-stamped
  cp "$unsigned" "$dir/stamped-$1.exe"
  local name=$1
  shift
  SIGN_PKCS12=$keys/signer.p12 SIGN_PASSWORD_FILE=$keys/password.txt SIGN_TIMESTAMP_URL="$*" \
    bash "$top/scripts/sign.sh" sign "$dir/stamped-$name.exe" "$dir/stamped-$name.sig" Notifier 2>&1
}
# shellcheck disable=SC2317 # called through check
stamp_holds() { osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$keys/tsa-ca.pem" -in "$1" 2>&1 | grep -qx 'Timestamp Server Signature verification: ok'; }
log=$(stamped good "${ts[good]}")
check "a time-stamp server that answers well: signed" test $? -eq 0
check "its token holds" stamp_holds "$dir/stamped-good.exe"
check "the time-stamped program verifies under the test authority" verifies "$dir/stamped-good.exe" "$keys/ca.pem"
while IFS='|' read -r name server reason; do
  t0=$SECONDS
  log=$(stamped "$name" "${ts[$server]}")
  status=$? took=$((SECONDS - t0))
  check "a time-stamp server that $reason: the signing fails" test "$status" -ne 0
  if grep -qF "server ${ts[$server]}" <<<"$log"; then pass "$name: it names the server"; else fail "$name: ${ts[$server]} not named in: $log"; fi
  check "$name: the file is left unsigned" cmp -s "$dir/stamped-$name.exe" "$unsigned"
  check "$name: no signature is written" test ! -e "$dir/stamped-$name.sig"
  check "$name: over within 15 s ($took s)" test "$took" -le 15
  log=$(stamped "$name-then-good" "${ts[$server]}" "${ts[good]}")
  check "$name, then a good server: signed by the good one" test $? -eq 0
  check "$name, then a good server: its token holds" stamp_holds "$dir/stamped-$name-then-good.exe"
done <<EOF
closed|closed|is not there
refuse|refuse|refuses
garbage|garbage|answers garbage
stall|stall|stalls
other|other|answers with another signature's token
broken|broken|answers with a token whose signature is broken
EOF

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
printf '%b' "\\0$(printf %o $((byte ^ 255)))" | dd of="$dir/changed/$setup" bs=1 seek="$at" conv=notrunc status=none
if bash "$top/scripts/verify-release.sh" "$dir/changed" "$commit" "$dir/verify-changed" >"$dir/verify-changed.log" 2>&1; then
  fail "verify-release.sh takes a changed setup for the release"
else
  if grep -q "DIFFERS: $setup" "$dir/verify-changed.log"; then
    pass "verify-release.sh finds the changed setup"
  else
    cat "$dir/verify-changed.log"
    fail "verify-release.sh failed without naming the changed setup"
  fi
fi
finish
