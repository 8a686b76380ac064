#!/usr/bin/env bash
# Authenticode (SHA-256) for the release's executables, with osslsigncode:
#   sign.sh check                      checks the signing identity before a long build
#   sign.sh sign FILE SIG DESCRIPTION  signs FILE in place and writes its signature alone to SIG
#   sign.sh attach FILE SIG [DESC]     attaches the signature in SIG to the unsigned FILE in place
#                                      (the description is the signature's own)
# The identity comes from the environment: SIGN_PKCS12 (a .p12 or .pfx file), or SIGN_CERT (PEM
# certificate, with its chain) and SIGN_KEY (PEM key); SIGN_PASSWORD_FILE holds their password
# on its first line. SIGN_TIMESTAMP_URL names an RFC 3161 time-stamp server; without one the
# signing time is SIGN_TIME (seconds since 1970), so that the same inputs give the same bytes.
# SIG is PEM, which every osslsigncode reads alike (their raw forms differ between versions).
# FILE is replaced only once it is whole: a failure leaves it as it was.
set -euo pipefail
say() { echo "sign: $*" >&2; }
die() {
  say "$*"
  exit 1
}
command -v osslsigncode >/dev/null || die "no osslsigncode: install it (scripts/setup.sh)"

identity=()
password=()
if [ -n "${SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$SIGN_PASSWORD_FILE" ] || die "cannot read the password file $SIGN_PASSWORD_FILE"
  # A file, never the command line, which every user's ps shows.
  password=(-readpass "$SIGN_PASSWORD_FILE")
fi
if [ -n "${SIGN_PKCS12:-}" ]; then
  [ -z "${SIGN_CERT:-}${SIGN_KEY:-}" ] || die "give SIGN_PKCS12, or SIGN_CERT and SIGN_KEY, not both"
  identity=(-pkcs12 "$SIGN_PKCS12")
elif [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ]; then
  identity=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
elif [ "${1:-}" != attach ]; then
  die "no signing identity: give SIGN_PKCS12, or SIGN_CERT and SIGN_KEY"
fi

# The signer's certificate, as PEM on stdout; fails with the reason.
signer_certificate() {
  local passin=(-passin pass:)
  [ -z "${SIGN_PASSWORD_FILE:-}" ] || passin=(-passin "file:$SIGN_PASSWORD_FILE")
  if [ -n "${SIGN_PKCS12:-}" ]; then
    [ -r "$SIGN_PKCS12" ] || die "cannot read $SIGN_PKCS12"
    # Files exported by older Windows use ciphers OpenSSL 3 keeps in its legacy provider.
    openssl pkcs12 -in "$SIGN_PKCS12" "${passin[@]}" -nokeys -clcerts 2>/dev/null ||
      openssl pkcs12 -legacy -in "$SIGN_PKCS12" "${passin[@]}" -nokeys -clcerts 2>/dev/null ||
      die "cannot open $SIGN_PKCS12 with the password in ${SIGN_PASSWORD_FILE:-no file}: wrong password, or not a PKCS#12 file"
  else
    [ -r "$SIGN_CERT" ] || die "cannot read $SIGN_CERT"
    [ -r "$SIGN_KEY" ] || die "cannot read $SIGN_KEY"
    local public
    public=$(openssl pkey -in "$SIGN_KEY" "${passin[@]}" -pubout 2>/dev/null) ||
      die "cannot open $SIGN_KEY with the password in ${SIGN_PASSWORD_FILE:-no file}: wrong password, or not a key"
    [ "$public" == "$(openssl x509 -in "$SIGN_CERT" -noout -pubkey 2>/dev/null)" ] ||
      die "$SIGN_KEY is not the key of the certificate $SIGN_CERT"
    openssl x509 -in "$SIGN_CERT"
  fi
}

check() {
  local cert subject usage now
  cert=$(signer_certificate)
  [ -n "$cert" ] || die "no certificate in ${SIGN_PKCS12:-$SIGN_CERT}"
  subject=$(openssl x509 -noout -subject -nameopt oneline <<<"$cert")
  subject=${subject#subject=}
  now=$(date +%s)
  (($(date -d "$(openssl x509 -noout -startdate <<<"$cert" | cut -d= -f2)" +%s) <= now)) ||
    die "the certificate ($subject) is not valid yet: $(openssl x509 -noout -startdate <<<"$cert")"
  openssl x509 -noout -checkend 0 <<<"$cert" >/dev/null ||
    die "the certificate ($subject) has expired: $(openssl x509 -noout -enddate <<<"$cert")"
  # A certificate limited to other uses signs, but Windows rejects what it signed.
  usage=$(openssl x509 -noout -ext extendedKeyUsage <<<"$cert" 2>/dev/null)
  [ -z "$usage" ] || grep -q 'Code Signing' <<<"$usage" ||
    die "the certificate ($subject) is not for code signing, only for: $(tail -n 1 <<<"$usage" | sed 's/^ *//')"
  usage=$(openssl x509 -noout -ext keyUsage <<<"$cert" 2>/dev/null)
  [ -z "$usage" ] || grep -q 'Digital Signature' <<<"$usage" ||
    die "the certificate ($subject) may not make signatures, only: $(tail -n 1 <<<"$usage" | sed 's/^ *//')"
  echo "signing as $subject, valid until $(openssl x509 -noout -enddate <<<"$cert" | cut -d= -f2)${SIGN_TIMESTAMP_URL:+, time-stamped by $SIGN_TIMESTAMP_URL}"
}

# osslsigncode's output only when it fails: it prints a page for each success.
quietly() {
  local output
  output=$("$@" 2>&1) || {
    echo "$output" >&2
    return 1
  }
}

case "${1:-}" in
  check)
    [ $# -eq 1 ] || die "usage: $0 check"
    check
    ;;
  sign)
    [ $# -eq 4 ] || die "usage: $0 sign FILE SIG DESCRIPTION"
    file=$2 sig=$3 description=$4
    if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
      when=(-ts "$SIGN_TIMESTAMP_URL")
    else
      [ -n "${SIGN_TIME:-}" ] || die "no SIGN_TIME and no SIGN_TIMESTAMP_URL: the signing time would be now"
      when=(-time "$SIGN_TIME")
    fi
    rm -f "$file.signed" "$sig"
    quietly osslsigncode sign "${identity[@]}" "${password[@]}" -h sha256 -n "$description" "${when[@]}" \
      -in "$file" -out "$file.signed" || {
      rm -f "$file.signed"
      [ -z "${SIGN_TIMESTAMP_URL:-}" ] || die "cannot sign $file: did the time-stamp server $SIGN_TIMESTAMP_URL answer?"
      die "cannot sign $file"
    }
    quietly osslsigncode extract-signature -pem -in "$file.signed" -out "$sig" || {
      rm -f "$file.signed" "$sig"
      die "cannot extract the signature of $file"
    }
    mv "$file.signed" "$file"
    ;;
  attach)
    [ $# -eq 3 ] || [ $# -eq 4 ] || die "usage: $0 attach FILE SIG [DESCRIPTION]"
    file=$2 sig=$3
    [ -r "$sig" ] || die "no signature $sig"
    rm -f "$file.signed"
    # It also verifies the result against this machine's roots and fails where they do not
    # hold the signer's; whether the bytes are the signed ones is the caller's comparison.
    osslsigncode attach-signature -sigin "$sig" -in "$file" -out "$file.signed" >/dev/null 2>&1 || true
    [ -s "$file.signed" ] || die "cannot attach $sig to $file"
    mv "$file.signed" "$file"
    ;;
  *) die "usage: $0 check | sign FILE SIG DESCRIPTION | attach FILE SIG [DESCRIPTION]" ;;
esac
