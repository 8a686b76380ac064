#!/usr/bin/env bash
# Authenticode (SHA-256) for the release's executables, with osslsigncode:
#   sign.sh check                      checks the signing identity before a long build
#   sign.sh sign FILE SIG DESCRIPTION  signs FILE in place and writes its signature alone to SIG
#   sign.sh attach FILE SIG [DESC]     attaches the signature in SIG to the unsigned FILE in place
#                                      (the description is the signature's own)
# The identity comes from the environment: SIGN_PKCS12 (a .p12 or .pfx file), or SIGN_CERT (PEM
# certificate, with its chain) and SIGN_KEY (PEM key); SIGN_PASSWORD_FILE holds their password
# as its one line (a line end, LF or CRLF, is not part of it; a second line is refused), read
# once, here, for the check and the signing alike. The chain from the signer to a root must be
# built from the given certificates and this machine's roots.
# SIGN_TIMESTAMP_URL names RFC 3161 time-stamp servers, separated by spaces, tried in turn, each
# request bounded by SIGN_TIMESTAMP_TIMEOUT seconds (default 30); a token is embedded only once
# it verifies under SIGN_TIMESTAMP_CA (default: this machine's roots) and holds the imprint of
# our signature. Without a server the signing time is SIGN_TIME (seconds since 1970), so that
# the same inputs give the same bytes.
# SIG is PEM, which every osslsigncode reads alike (their raw forms differ between versions).
# FILE is replaced only once it is whole: a failure leaves it as it was.
set -euo pipefail
say() { echo "sign: $*" >&2; }
die() {
  say "$*"
  exit 1
}
command -v osslsigncode >/dev/null || die "no osslsigncode: install it (scripts/setup.sh)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
timeout=${SIGN_TIMESTAMP_TIMEOUT:-30}
[[ $timeout =~ ^[1-9][0-9]*$ ]] || die "SIGN_TIMESTAMP_TIMEOUT '$timeout' is not a number of seconds"
read -r -a servers <<<"${SIGN_TIMESTAMP_URL:-}"
system_roots=/etc/ssl/certs/ca-certificates.crt
timestamp_roots=${SIGN_TIMESTAMP_CA:-$system_roots}

identity=()
password=()
passin=(-passin pass:)
if [ -n "${SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$SIGN_PASSWORD_FILE" ] || die "cannot read the password file $SIGN_PASSWORD_FILE"
  lines=$(awk 'END { print NR }' "$SIGN_PASSWORD_FILE")
  [ "$lines" -le 1 ] || die "the password file $SIGN_PASSWORD_FILE has $lines lines: it must hold the password alone, on one line"
  # openssl keeps a CR that osslsigncode drops: both read this copy, which has no line end.
  IFS= read -r line <"$SIGN_PASSWORD_FILE" || true
  (umask 077 && printf '%s' "${line%$'\r'}" >"$scratch/password")
  # A file, never the command line, which every user's ps shows.
  password=(-readpass "$scratch/password")
  passin=(-passin "file:$scratch/password")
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

# Every certificate the identity's files hold, as PEM on stdout.
given_certificates() {
  if [ -n "${SIGN_PKCS12:-}" ]; then
    openssl pkcs12 -in "$SIGN_PKCS12" "${passin[@]}" -nokeys 2>/dev/null ||
      openssl pkcs12 -legacy -in "$SIGN_PKCS12" "${passin[@]}" -nokeys 2>/dev/null
  else
    cat "$SIGN_CERT"
  fi
}

# Builds the chain from the signer to a root out of the given certificates and this machine's
# roots; leaves the roots it may end in in $scratch/roots.pem. A missing intermediate signs,
# but every Windows without it refuses the files.
chain() {
  local cert=$1 n file subject issuer output
  given_certificates | awk -v dir="$scratch" '/BEGIN CERTIFICATE/ { n++ } n { print > (dir "/given-" n ".pem") }'
  : >"$scratch/roots.pem"
  : >"$scratch/intermediates.pem"
  [ ! -r "$system_roots" ] || cat "$system_roots" >>"$scratch/roots.pem"
  for file in "$scratch"/given-*.pem; do
    [ -e "$file" ] || continue
    subject=$(openssl x509 -in "$file" -noout -subject -nameopt oneline) issuer=$(openssl x509 -in "$file" -noout -issuer -nameopt oneline)
    if [ "${subject#subject=}" == "${issuer#issuer=}" ]; then cat "$file" >>"$scratch/roots.pem"; else cat "$file" >>"$scratch/intermediates.pem"; fi
  done
  output=$(openssl verify -no-CApath -CAfile "$scratch/roots.pem" -untrusted "$scratch/intermediates.pem" <<<"$cert" 2>&1) && return
  # openssl names the certificate whose issuer it did not find on the line before the error.
  if n=$(grep -n '^error 20 at' <<<"$output" | head -n 1 | cut -d: -f1) && [ -n "$n" ] && ((n > 1)); then
    subject=$(sed -n "$((n - 1))p" <<<"$output")
    issuer=""
    for file in "$scratch"/given-*.pem; do
      [ "$(openssl x509 -in "$file" -noout -subject -nameopt oneline)" != "subject=$subject" ] ||
        issuer=$(openssl x509 -in "$file" -noout -issuer -nameopt oneline)
    done
    die "the certificate chain stops at ($subject): its issuer's certificate (${issuer#issuer=}) is in neither ${SIGN_PKCS12:-$SIGN_CERT} nor this machine's roots; add it to the file"
  fi
  die "the certificate chain does not verify: $(grep -m 1 '^error' <<<"$output")"
}

# probe SERVER: asks for a token of a random imprint, within the bound, and checks it.
probe() {
  local status
  openssl ts -query -digest "$(openssl rand -hex 32)" -sha256 -cert -out "$scratch/probe.tsq" 2>/dev/null ||
    die "cannot make a time-stamp request"
  rm -f "$scratch/probe.tsr"
  status=$(curl -sS --max-time "$timeout" -H 'Content-Type: application/timestamp-query' \
    --data-binary "@$scratch/probe.tsq" -o "$scratch/probe.tsr" -w '%{http_code}' "$1" 2>"$scratch/probe.log") || {
    [ $? -ne 28 ] || { echo "did not answer within $timeout s"; return 1; }
    echo "cannot be reached: $(tail -n 1 "$scratch/probe.log")"
    return 1
  }
  [ "$status" == 200 ] || { echo "answered with HTTP status $status"; return 1; }
  openssl ts -verify -queryfile "$scratch/probe.tsq" -in "$scratch/probe.tsr" -CAfile "$timestamp_roots" >/dev/null 2>&1 ||
    { echo "answered with no token that verifies under $timestamp_roots"; return 1; }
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
  chain "$cert"
  local server problem answered=()
  for server in "${servers[@]}"; do
    if problem=$(probe "$server"); then answered+=("$server"); else say "the time-stamp server $server $problem"; fi
  done
  [ ${#servers[@]} -eq 0 ] || [ ${#answered[@]} -gt 0 ] ||
    die "no time-stamp server answered with a good token: ${servers[*]}"
  echo "signing as $subject, valid until $(openssl x509 -noout -enddate <<<"$cert" | cut -d= -f2)${answered[*]:+, time-stamped by ${answered[*]}}"
}

# The token osslsigncode embedded, held against the time-stamp authorities' roots; its line
# says whether the token's signature and its imprint of ours hold ("Succeeded" says neither).
token_holds() {
  osslsigncode verify -in "$1" -CAfile "$scratch/roots.pem" -TSA-CAfile "$timestamp_roots" 2>&1 |
    grep -qx 'Timestamp Server Signature verification: ok'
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
    rm -f "$file.signed" "$sig"
    if [ ${#servers[@]} -eq 0 ]; then
      [ -n "${SIGN_TIME:-}" ] || die "no SIGN_TIME and no SIGN_TIMESTAMP_URL: the signing time would be now"
      quietly osslsigncode sign "${identity[@]}" "${password[@]}" -h sha256 -n "$description" -time "$SIGN_TIME" \
        -in "$file" -out "$file.signed" || {
        rm -f "$file.signed"
        die "cannot sign $file"
      }
    else
      cert=$(signer_certificate)
      chain "$cert"
      stamped=""
      for server in "${servers[@]}"; do
        rm -f "$file.signed"
        # osslsigncode has no bound of its own: a server that takes the request and never answers
        # would hold it for ever.
        status=0
        timeout -k 5 "$timeout" osslsigncode sign "${identity[@]}" "${password[@]}" -h sha256 -n "$description" \
          -ts "$server" -in "$file" -out "$file.signed" >"$scratch/sign.log" 2>&1 || status=$?
        if [ $status -eq 0 ] && token_holds "$file.signed"; then
          stamped=$server
          break
        elif [ $status -eq 0 ]; then
          say "the time-stamp server $server answered with a token that does not verify under $timestamp_roots, or not of this signature"
        elif [ $status -eq 124 ] || [ $status -eq 137 ]; then
          say "the time-stamp server $server did not answer within $timeout s"
        else
          say "the time-stamp server $server failed: $(grep -v '^Connecting' "$scratch/sign.log" | grep -m 1 -i 'fail\|error\|unable' || echo "no answer")"
        fi
      done
      [ -n "$stamped" ] || {
        rm -f "$file.signed"
        die "cannot sign $file: no time-stamp server gave a good token (${servers[*]})"
      }
    fi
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
