#!/usr/bin/env bash
# Writes the package managers' manifests for the release in OUT_DIR, from the files there:
#   manifests.sh OUT_DIR VERSION DATE [RELEASE_URL [PROJECT_URL]]
#   manifests.sh --check [RELEASE_URL [PROJECT_URL]]
# OUT_DIR/winget/manifests/... holds the winget manifests (version, installer and default
# locale), laid out as in the community repository; OUT_DIR/scoop/notifier.json the Scoop
# manifest of the zip. DATE (YYYY-MM-DD) is the release's. RELEASE_URL is the address under
# which the release's files are published, "{version}" in it replaced by the version;
# PROJECT_URL the project's own page, where users find releases and report problems. Without
# them the manifests name placeholders and are not for submission. --check only checks the two
# addresses, as make dist does before it builds. Run last: the sums are those of the final files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "manifests: $*"; }
refuse() {
  say "$*" >&2
  exit 2
}
release_placeholder='https://example.invalid/notifier/v{version}'
project_placeholder='https://example.invalid/notifier'

# check_address NAME VALUE: both formats and the setup's script take the value unescaped, and
# the winget repository takes only https; a query or a fragment would swallow the file name.
check_address() {
  local name=$1 value=$2 rest
  [[ $value =~ ^https://[^/?#]+ ]] || refuse "$name '$value' is not an https:// address"
  [[ $value != *[?#]* ]] || refuse "$name '$value' has a query or a fragment (? or #), which would hold the file names"
  ! [[ $value =~ [[:space:]\"\'\\\<\>\`\$] ]] || refuse "$name '$value' holds a space, a quote, a backslash, an angle bracket or a dollar sign"
  rest=$value
  [ "$name" != RELEASE_URL ] || rest=${rest//\{version\}/}
  [[ $rest != *[{}]* ]] || refuse "$name '$value' holds braces other than {version} in RELEASE_URL"
}

if [ "${1:-}" == --check ]; then
  [ $# -le 3 ] || refuse "usage: $0 --check [RELEASE_URL [PROJECT_URL]]"
  [ -z "${2:-}" ] || check_address RELEASE_URL "$2"
  [ -z "${3:-}" ] || check_address PROJECT_URL "$3"
  exit 0
fi
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  echo "usage: $0 OUT_DIR VERSION DATE [RELEASE_URL [PROJECT_URL]]" >&2
  exit 2
fi
out=$1 version=$2 date=$3 url=${4:-} project=${5:-}
[[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || refuse "DATE '$date' is not YYYY-MM-DD"
[ -z "$url" ] || check_address RELEASE_URL "$url"
[ -z "$project" ] || check_address PROJECT_URL "$project"

setup=Notifier-$version-setup.exe zip=Notifier-$version.zip
for f in "$setup" "$zip"; do
  [ -f "$out/$f" ] || { say "no $out/$f" >&2; exit 1; }
done

if [ -z "$url" ]; then
  url=$release_placeholder
  say "no RELEASE_URL given: the manifests name the placeholder $url, not for submission"
fi
if [ -z "$project" ]; then
  project=$project_placeholder
  say "no PROJECT_URL given: the manifests name the placeholder $project, not for submission"
fi
url=${url//\{version\}/$version}
url=${url%/}
project=${project%/}

# What the setup writes into the installed-apps entry, from the script that builds it: the
# key's name, which winget takes as the product code.
nsi=$top/package/Notifier.nsi
define() { sed -n "s/^!define $1 \"\\(.*\\)\"\$/\\1/p" "$nsi"; }
product=$(define PRODUCT) publisher=$(define PUBLISHER) product_code=$(define PRODUCT_CODE)
product_code=${product_code//\$\{PRODUCT\}/$product}
if [ -z "$product" ] || [ -z "$publisher" ] || [ -z "$product_code" ]; then
  say "cannot read PRODUCT, PUBLISHER and PRODUCT_CODE from $nsi" >&2
  exit 1
fi
# shellcheck disable=SC2016 # the script's own text, not this shell's
[ "$(define UNINSTALL_KEY)" == 'Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_CODE}' ] ||
  { say "$nsi no longer names its installed-apps key by the product code" >&2; exit 1; }

# The setup's failure statuses and winget's response to each, from their one definition.
statuses=$top/package/ExitStatuses.nsh
codes=$(sed -n 's/^!define EXIT_[A-Z_]* \([0-9][0-9]*\) *; *\([A-Za-z]*\) *$/\1 \2/p' "$statuses" | awk '$1 != 0')
[ -n "$codes" ] || { say "no exit statuses in $statuses" >&2; exit 1; }
return_codes=$(while read -r code response; do
  echo "- InstallerReturnCode: $code"
  echo "  ReturnResponse: $response"
  # winget shows a custom status's address instead of "Contact package support".
  [ "$response" != custom ] || echo "  ReturnResponseUrl: '$project'"
done <<<"$codes")

id=NotifierAuthors.Notifier
schema=1.10.0
description='Keeps one window within reach from the notification area (the tray).'
setup_sum=$(sha256sum "$out/$setup" | cut -d' ' -f1)
zip_sum=$(sha256sum "$out/$zip" | cut -d' ' -f1)

# The community repository's layout: manifests/<first letter>/<publisher>/<name>/<version>/.
first=${id:0:1}
winget=$out/winget/manifests/${first,,}/${id//.//}/$version
rm -rf "$winget"
mkdir -p "$winget"
header() { echo "# yaml-language-server: \$schema=https://aka.ms/winget-manifest.$1.$schema.schema.json"; }

{
  header version
  cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: $schema
EOF
} >"$winget/$id.yaml"

# The entry's name, publisher and version are those of the locale file and the package: winget
# wants only the product code there.
{
  header installer
  cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
InstallerType: nullsoft
Scope: user
InstallModes:
- interactive
- silent
- silentWithProgress
InstallerSwitches:
  Silent: /S
  SilentWithProgress: /S
  InstallLocation: /D=<INSTALLPATH>
ExpectedReturnCodes:
$return_codes
UpgradeBehavior: install
ProductCode: $product_code
ReleaseDate: '$date'
AppsAndFeaturesEntries:
- ProductCode: $product_code
Installers:
- Architecture: x86
  InstallerUrl: '$url/$setup'
  InstallerSha256: ${setup_sum^^}
ManifestType: installer
ManifestVersion: $schema
EOF
} >"$winget/$id.installer.yaml"

{
  header defaultLocale
  cat <<EOF
PackageIdentifier: $id
PackageVersion: $version
PackageLocale: en-US
Publisher: $publisher
PublisherUrl: '$project'
PackageName: $product
PackageUrl: '$project'
License: MIT
ShortDescription: $description
Moniker: notifier
ReleaseNotesUrl: '$project'
ManifestType: defaultLocale
ManifestVersion: $schema
EOF
} >"$winget/$id.locale.en-US.yaml"
say "wrote $winget"

mkdir -p "$out/scoop"
cat >"$out/scoop/notifier.json" <<EOF
{
    "version": "$version",
    "description": "$description",
    "homepage": "$project",
    "license": "MIT",
    "url": "$url/$zip",
    "hash": "$zip_sum",
    "shortcuts": [
        [
            "Notifier.exe",
            "$product"
        ]
    ]
}
EOF
say "wrote $out/scoop/notifier.json"
