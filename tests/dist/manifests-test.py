#!/usr/bin/env python3
"""The package managers' manifests read back and held against the release they describe.

    manifests-test.py OUT_DIR WORK_DIR

OUT_DIR is a release folder that scripts/dist.sh wrote (setup, zip, manifests); WORK_DIR a
scratch folder where scripts/manifests.sh is run again on copies of its files, with and without
a release address, and with addresses it must refuse.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import yaml

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLACEHOLDER = "https://example.invalid/notifier/v{version}"

# The property names of winget's manifest schema (1.10.0) for each kind of file: winget refuses
# a manifest with a name it does not know, so a misspelt field would only show at submission.
WINGET_FIELDS = {
    "version": {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"},
    "installer": {
        "PackageIdentifier", "PackageVersion", "Channel", "InstallerLocale", "Platform",
        "MinimumOSVersion", "InstallerType", "NestedInstallerType", "NestedInstallerFiles",
        "Scope", "InstallModes", "InstallerSwitches", "InstallerSuccessCodes",
        "ExpectedReturnCodes", "UpgradeBehavior", "Commands", "Protocols", "FileExtensions",
        "Dependencies", "PackageFamilyName", "ProductCode", "Capabilities",
        "RestrictedCapabilities", "Markets", "InstallerAbortsTerminal", "ReleaseDate",
        "InstallLocationRequired", "RequireExplicitUpgrade", "DisplayInstallWarnings",
        "UnsupportedOSArchitectures", "UnsupportedArguments", "AppsAndFeaturesEntries",
        "ElevationRequirement", "InstallationMetadata", "DownloadCommandProhibited",
        "RepairBehavior", "ArchiveBinariesDependOnPath", "Installers", "ManifestType",
        "ManifestVersion"},
    "defaultLocale": {
        "PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PublisherUrl",
        "PublisherSupportUrl", "PrivacyUrl", "Author", "PackageName", "PackageUrl", "License",
        "LicenseUrl", "Copyright", "CopyrightUrl", "ShortDescription", "Description", "Moniker",
        "Tags", "Agreements", "ReleaseNotes", "ReleaseNotesUrl", "PurchaseUrl",
        "InstallationNotes", "Documentations", "Icons", "ManifestType", "ManifestVersion"},
}
WINGET_REQUIRED = {
    "version": {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"},
    "installer": {"PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                  "ManifestVersion"},
    "defaultLocale": {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                      "PackageName", "License", "ShortDescription", "ManifestType",
                      "ManifestVersion"},
}
INSTALLER_ENTRY_REQUIRED = {"Architecture", "InstallerUrl", "InstallerSha256"}
INSTALLER_SWITCHES = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log",
                      "Upgrade", "Custom", "Repair"}
RETURN_RESPONSES = {
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
    "missingDependency", "diskFull", "insufficientMemory", "invalidParameter", "noNetwork",
    "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated",
    "cancelledByUser", "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported",
    "custom"}
# The setup's exit statuses and what winget may make of each: those with a response of their
# own must have it; a general failure and an unwritable folder may take any.
EXPECTED_RESPONSES = {
    1: {"cancelledByUser"},
    2: RETURN_RESPONSES,
    3: {"invalidParameter"},
    4: {"packageInUse", "packageInUseByApplication", "fileInUse"},
    5: RETURN_RESPONSES,
}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
SCOOP_FIELDS = {"version", "description", "homepage", "license", "url", "hash", "bin",
                "shortcuts", "architecture", "extract_dir", "notes", "checkver", "autoupdate",
                "depends", "suggest", "persist", "pre_install", "post_install", "installer",
                "uninstaller", "env_add_path", "env_set", "innosetup", "cookie", "psmodule",
                "extract_to", "pre_uninstall", "post_uninstall", "##"}


class Results:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, what, ok):
        if ok:
            self.passed += 1
            print("ok   " + what)
        else:
            self.failed += 1
            print("FAIL " + what)
        return ok


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    duplicates = sorted({k for k in keys if keys.count(k) > 1})
    if duplicates:
        raise ValueError("duplicate keys " + ", ".join(duplicates))
    return dict(pairs)


class StrictLoader(yaml.SafeLoader):
    """Safe YAML that refuses a key given twice, which winget's parser also refuses."""


def construct_mapping(loader, node, deep=False):
    loader.flatten_mapping(node)
    return no_duplicates([(loader.construct_object(k, deep=deep), loader.construct_object(v, deep=deep))
                          for k, v in node.value])


StrictLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, construct_mapping)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def pe_machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    header = int.from_bytes(data[60:64], "little")
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        return None
    return int.from_bytes(data[header + 4:header + 6], "little")


def version_tuple(text):
    return tuple(int(part) for part in text.split(".")) if re.fullmatch(r"\d+\.\d+\.\d+", text) else None


def check_winget(r, out, version, base):
    setup_name = f"Notifier-{version}-setup.exe"
    setup = os.path.join(out, setup_name)
    root = os.path.join(out, "winget", "manifests")
    found = sorted(os.path.relpath(os.path.join(d, f), root)
                   for d, _, files in os.walk(root) for f in files)
    ident = "NotifierAuthors.Notifier"
    folder = os.path.join(ident[0].lower(), *ident.split("."), version)
    names = {"version": f"{ident}.yaml", "installer": f"{ident}.installer.yaml",
             "defaultLocale": f"{ident}.locale.en-US.yaml"}
    wanted = sorted(os.path.join(folder, n) for n in names.values())
    if not r.check(f"winget: the three manifests in the repository's layout ({', '.join(found)})",
                   found == wanted):
        return None
    docs = {}
    for kind, name in names.items():
        path = os.path.join(root, folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            doc = yaml.load(text, Loader=StrictLoader)
        except (yaml.YAMLError, ValueError) as error:
            r.check(f"winget: {name} is YAML ({error})", False)
            return None
        if not r.check(f"winget: {name} is a YAML mapping", isinstance(doc, dict)):
            return None
        docs[kind] = doc
        keys = set(doc)
        r.check(f"winget: {name} has every field its kind requires (missing: {WINGET_REQUIRED[kind] - keys or 'none'})",
                WINGET_REQUIRED[kind] <= keys)
        r.check(f"winget: {name} has only fields the schema knows (unknown: {keys - WINGET_FIELDS[kind] or 'none'})",
                keys <= WINGET_FIELDS[kind])
        schema_line = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.{doc.get('ManifestVersion')}.schema.json"
        r.check(f"winget: {name} is the {kind} manifest of {ident} {version}, its first line naming the schema",
                doc.get("ManifestType") == kind and doc.get("PackageIdentifier") == ident and
                doc.get("PackageVersion") == version and text.splitlines()[0] == schema_line)
        # YAML reads some bare values as numbers (1.10 as 1.1): these must stay text.
        r.check(f"winget: {name}'s identifier and versions are text",
                all(isinstance(doc.get(f), str) for f in ("PackageIdentifier", "PackageVersion", "ManifestVersion")))

    r.check(f"winget: {ident} is a valid package identifier", IDENTIFIER.match(ident) is not None)
    schema = {d.get("ManifestVersion") for d in docs.values()}
    current = len(schema) == 1 and version_tuple(next(iter(schema))) is not None and \
        version_tuple(next(iter(schema))) >= (1, 6, 0)
    r.check(f"winget: one current schema version for all three ({', '.join(map(str, schema))})", current)
    r.check("winget: the default locale is the locale file's",
            docs["version"].get("DefaultLocale") == docs["defaultLocale"].get("PackageLocale") == "en-US")

    inst = docs["installer"]
    r.check("winget: installer type nullsoft, and the setup is a Nullsoft one",
            inst.get("InstallerType") == "nullsoft" and b"Nullsoft" in open(setup, "rb").read())
    r.check("winget: scope user", inst.get("Scope") == "user")
    modes = inst.get("InstallModes")
    r.check(f"winget: install modes {modes} known, silent among them",
            isinstance(modes, list) and set(modes) <= INSTALL_MODES and "silent" in modes)
    switches = inst.get("InstallerSwitches")
    r.check(f"winget: installer switches {switches} known",
            isinstance(switches, dict) and set(switches) <= INSTALLER_SWITCHES)
    switches = switches if isinstance(switches, dict) else {}
    r.check("winget: Silent and SilentWithProgress are the setup's /S",
            switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S")
    # NSIS takes the folder from a bare /D= at the end of the line, spaces and all.
    r.check("winget: InstallLocation is the setup's bare /D=<INSTALLPATH>",
            switches.get("InstallLocation") == "/D=<INSTALLPATH>")
    r.check("winget: upgrade behaviour install", inst.get("UpgradeBehavior") == "install")
    codes = inst.get("ExpectedReturnCodes")
    table = {}
    if r.check("winget: expected return codes a list of code and response",
               isinstance(codes, list) and all(isinstance(c, dict) for c in codes)):
        for c in codes:
            code, response = c.get("InstallerReturnCode"), c.get("ReturnResponse")
            r.check(f"winget: return code {code!r} a number other than 0, once",
                    type(code) is int and code != 0 and code not in table)
            r.check(f"winget: return code {code!r}'s response {response!r} one that fits",
                    response in EXPECTED_RESPONSES.get(code, set()))
            table[code] = response
            r.check(f"winget: return code {code!r} has only known fields",
                    set(c) <= {"InstallerReturnCode", "ReturnResponse", "ReturnResponseUrl"})
        r.check(f"winget: every failure status of the setup listed ({sorted(table)})",
                sorted(table) == sorted(EXPECTED_RESPONSES))
    product = inst.get("ProductCode")
    entries = inst.get("AppsAndFeaturesEntries")
    if r.check("winget: one apps-and-features entry", isinstance(entries, list) and len(entries) == 1 and isinstance(entries[0], dict)):
        entry = entries[0]
        r.check(f"winget: the entry has only known fields ({sorted(entry)})",
                set(entry) <= {"DisplayName", "Publisher", "DisplayVersion", "ProductCode", "UpgradeCode", "InstallerType"})
        r.check("winget: the entry's product code is the installer's", entry.get("ProductCode") == product)
        r.check("winget: the entry's version is the release's", entry.get("DisplayVersion") == version)
        r.check("winget: the entry's name and publisher are the package's",
                entry.get("DisplayName") == docs["defaultLocale"].get("PackageName") and
                entry.get("Publisher") == docs["defaultLocale"].get("Publisher"))
    installers = inst.get("Installers")
    if r.check("winget: one installer", isinstance(installers, list) and len(installers) == 1 and isinstance(installers[0], dict)):
        one = installers[0]
        r.check(f"winget: the installer has every required field (missing: {INSTALLER_ENTRY_REQUIRED - set(one) or 'none'})",
                INSTALLER_ENTRY_REQUIRED <= set(one))
        machines = {"x86": 0x14C, "x64": 0x8664, "arm64": 0xAA64}
        r.check(f"winget: architecture {one.get('Architecture')} is the setup's",
                machines.get(one.get("Architecture")) == pe_machine(setup))
        r.check(f"winget: installer URL {one.get('InstallerUrl')} is the setup's under {base}",
                one.get("InstallerUrl") == f"{base}/{setup_name}")
        value = str(one.get("InstallerSha256"))
        r.check("winget: installer SHA-256 is the setup's", SHA256.match(value) is not None and value.lower() == sha256(setup))
    loc = docs["defaultLocale"]
    with open(os.path.join(TOP, "LICENSE"), encoding="utf-8") as f:
        licence = f.readline().strip()
    r.check(f"winget: licence {loc.get('License')!r} as LICENSE says ({licence!r})",
            loc.get("License") == "MIT" and licence == "MIT License")
    description = loc.get("ShortDescription")
    r.check("winget: a short description of 3 to 256 characters",
            isinstance(description, str) and 3 <= len(description) <= 256)
    return docs


def check_scoop(r, out, version, base):
    zip_name = f"Notifier-{version}.zip"
    path = os.path.join(out, "scoop", "notifier.json")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError) as error:
        r.check(f"scoop: {path} is JSON ({error})", False)
        return
    if not r.check("scoop: the manifest is a JSON object", isinstance(doc, dict)):
        return
    r.check(f"scoop: only fields Scoop knows (unknown: {set(doc) - SCOOP_FIELDS or 'none'})", set(doc) <= SCOOP_FIELDS)
    r.check(f"scoop: version {doc.get('version')!r}", doc.get("version") == version)
    r.check(f"scoop: url {doc.get('url')} is the zip's under {base}", doc.get("url") == f"{base}/{zip_name}")
    value = str(doc.get("hash"))
    value = value[len("sha256:"):] if value.startswith("sha256:") else value
    r.check("scoop: hash is the zip's SHA-256", SHA256.match(value) is not None and value.lower() == sha256(os.path.join(out, zip_name)))
    r.check("scoop: a description and the licence", bool(doc.get("description")) and doc.get("license") == "MIT")
    with zipfile.ZipFile(os.path.join(out, zip_name)) as z:
        files = set(z.namelist())
    shortcuts = doc.get("shortcuts")
    r.check(f"scoop: the program as the one shortcut, named Notifier, to a file the zip holds ({shortcuts})",
            isinstance(shortcuts, list) and len(shortcuts) == 1 and isinstance(shortcuts[0], list) and
            len(shortcuts[0]) == 2 and shortcuts[0] == ["Notifier.exe", "Notifier"] and
            shortcuts[0][0] in files)


def check_release(r, out, version, base):
    print(f"-- {out}, released under {base}")
    check_winget(r, out, version, base)
    check_scoop(r, out, version, base)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, work = sys.argv[1], sys.argv[2]
    r = Results()
    version = subprocess.run(["bash", os.path.join(TOP, "scripts", "version.sh")], check=True,
                             capture_output=True, text=True).stdout.strip()
    setup, zip_name = f"Notifier-{version}-setup.exe", f"Notifier-{version}.zip"
    if not all(os.path.isfile(os.path.join(out, f)) for f in (setup, zip_name)):
        r.check(f"the release {setup} and {zip_name} in {out} (dist.reproducible builds it)", False)
        return 1
    # make dist without an address: the placeholder, the version put in.
    check_release(r, out, version, PLACEHOLDER.replace("{version}", version))

    # The same files published elsewhere, an address given as a user would write it.
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for f in (setup, zip_name):
        shutil.copy(os.path.join(out, f), work)
    script = os.path.join(TOP, "scripts", "manifests.sh")

    def run(*url):
        return subprocess.run(["bash", script, work, version, *url], capture_output=True, text=True)

    given = run("https://downloads.example.org/notifier/v{version}/")
    r.check(f"manifests.sh with an address exits with 0 ({given.returncode}: {given.stderr.strip()})", given.returncode == 0)
    check_release(r, work, version, f"https://downloads.example.org/notifier/v{version}")
    placeholder = run()
    r.check("manifests.sh without an address says its manifests are not for submission",
            placeholder.returncode == 0 and "placeholder" in placeholder.stdout)

    print("-- addresses the manifests cannot carry")
    for url in ("ftp://downloads.example.org/notifier", "downloads.example.org/notifier",
                "https://downloads.example.org/my notifier", "https://downloads.example.org/n'otifier",
                'https://downloads.example.org/"notifier"', "https://"):
        shutil.rmtree(os.path.join(work, "winget"), ignore_errors=True)
        shutil.rmtree(os.path.join(work, "scoop"), ignore_errors=True)
        refused = run(url)
        r.check(f"{url!r} refused with a reason, nothing written (exit status {refused.returncode})",
                refused.returncode != 0 and url in refused.stderr and
                not os.path.exists(os.path.join(work, "winget")) and not os.path.exists(os.path.join(work, "scoop")))
    os.remove(os.path.join(work, setup))
    missing = run()
    r.check(f"without the setup manifests.sh fails, naming it (exit status {missing.returncode})",
            missing.returncode != 0 and setup in missing.stderr)

    print(f"{r.passed} passed, {r.failed} failed")
    return 0 if r.failed == 0 and r.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
