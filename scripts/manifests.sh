#!/usr/bin/env bash
# Writes the package managers' manifests for the release in OUT_DIR, from the files there:
#   manifests.sh OUT_DIR VERSION [RELEASE_URL]
# OUT_DIR/winget/manifests/... holds the winget manifests (version, installer and default
# locale), laid out as in the community repository; OUT_DIR/scoop/notifier.json the Scoop
# manifest of the zip. RELEASE_URL is the address under which the release's files are
# published, "{version}" in it replaced by the version; without it the manifests name a
# placeholder and are not for submission. Run last: the sums are those of the final files.
set -euo pipefail
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 OUT_DIR VERSION [RELEASE_URL]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
out=$1 version=$2 url=${3:-}
say() { echo "manifests: $*"; }

setup=Notifier-$version-setup.exe zip=Notifier-$version.zip
for f in "$setup" "$zip"; do
  [ -f "$out/$f" ] || { say "no $out/$f" >&2; exit 1; }
done

if [ -z "$url" ]; then
  url='https://example.invalid/notifier/v{version}'
  say "no RELEASE_URL given: the manifests name the placeholder $url, not for submission"
fi
given=$url
url=${url//\{version\}/$version}
url=${url%/}
# Both formats want an http(s) address; the values are written unescaped, so nothing in it
# may need quoting in YAML's single quotes or in JSON.
if ! [[ $url =~ ^https?://[^/] ]] || [[ $url =~ [[:space:]\"\'\\\<\>\`] ]]; then
  say "RELEASE_URL '$given' is not an http or https address without spaces or quotes" >&2
  exit 2
fi

# What the setup writes into the installed-apps entry, from the script that builds it: the
# key's name, which winget takes as the product code.
nsi=$top/package/Notifier.nsi
define() { sed -n "s/^!define $1 \"\\(.*\\)\"\$/\\1/p" "$nsi"; }
product=$(define PRODUCT) publisher=$(define PUBLISHER) product_code=$(define PRODUCT_CODE)
product_code=${product_code//\$\{PRODUCT\}/$product}
[ -n "$product" ] && [ -n "$publisher" ] && [ -n "$product_code" ] ||
  { say "cannot read PRODUCT, PUBLISHER and PRODUCT_CODE from $nsi" >&2; exit 1; }
[ "$(define UNINSTALL_KEY)" == 'Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_CODE}' ] ||
  { say "$nsi no longer names its installed-apps key by the product code" >&2; exit 1; }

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

# The exit statuses the setup and its uninstaller share; 0 is success.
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
- InstallerReturnCode: 1
  ReturnResponse: cancelledByUser
- InstallerReturnCode: 2
  ReturnResponse: contactSupport
- InstallerReturnCode: 3
  ReturnResponse: invalidParameter
- InstallerReturnCode: 4
  ReturnResponse: packageInUse
- InstallerReturnCode: 5
  ReturnResponse: custom
UpgradeBehavior: install
ProductCode: $product_code
AppsAndFeaturesEntries:
- DisplayName: $product
  Publisher: $publisher
  DisplayVersion: $version
  ProductCode: $product_code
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
PackageName: $product
License: MIT
ShortDescription: $description
Moniker: notifier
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
