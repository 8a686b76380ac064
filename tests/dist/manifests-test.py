#!/usr/bin/env python3
"""The package managers' manifests read back, held to the rules of the schema each names and
against the release they describe.

    manifests-test.py OUT_DIR RELEASE_URL PROJECT_URL WORK_DIR

OUT_DIR is a release folder that scripts/dist.sh wrote (setup, zip, manifests) with the two
addresses given; WORK_DIR a scratch folder where scripts/manifests.sh is run again on copies of
its files, without addresses, and with addresses it must refuse. The rules are in schemas/, one
file per schema, written from the published schemas.
"""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import jsonschema
import yaml

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLACEHOLDER = "https://example.invalid/notifier/v{version}"
PROJECT_PLACEHOLDER = "https://example.invalid/notifier"
SCHEMAS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schemas")
SCHEMA_LINE = re.compile(r"^# yaml-language-server: \$schema=https://aka\.ms/(winget-manifest\.[A-Za-z]+\.[0-9.]+\.schema\.json)$")

# The setup's exit statuses and what winget may make of each: those with a response of their
# own must have it; a general failure, an unwritable folder and another program's things in the
# way may take any (None).
EXPECTED_RESPONSES = {
    1: {"cancelledByUser"},
    2: None,
    3: {"invalidParameter"},
    4: {"packageInUse", "packageInUseByApplication", "fileInUse"},
    5: None,
    6: None,
}
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")


def exit_statuses():
    """The setup's failure statuses and winget's response to each, from their one definition."""
    statuses = {}
    with open(os.path.join(TOP, "package", "ExitStatuses.nsh"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^!define EXIT_[A-Z_]+ (\d+) *; *(\w+) *$", line)
            if m and m.group(1) != "0":
                statuses[int(m.group(1))] = m.group(2)
    return statuses


def rules(name):
    with open(os.path.join(SCHEMAS, name), encoding="utf-8") as f:
        schema = json.load(f)
    return jsonschema.Draft7Validator(schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)


def faults(validator, doc):
    return sorted(f"{'/'.join(map(str, e.absolute_path)) or 'top'}: {e.message}" for e in validator.iter_errors(doc))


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


def load_winget(r, out, version):
    """The three winget manifests as (kind, name, text, document), or None."""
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
    loaded = {}
    for kind, name in names.items():
        with open(os.path.join(root, folder, name), encoding="utf-8") as f:
            text = f.read()
        try:
            doc = yaml.load(text, Loader=StrictLoader)
        except (yaml.YAMLError, ValueError) as error:
            r.check(f"winget: {name} is YAML ({error})", False)
            return None
        loaded[kind] = (name, text, doc)
    return loaded


def schema_faults(text, doc):
    """What the rules of the schema the manifest's first line names say against it."""
    m = SCHEMA_LINE.match(text.splitlines()[0] if text else "")
    if not m:
        return ["its first line names no winget schema"]
    if not os.path.exists(os.path.join(SCHEMAS, m.group(1))):
        return [f"no rules for {m.group(1)} in {SCHEMAS}"]
    return faults(rules(m.group(1)), doc)


def check_winget(r, out, version, base, project):
    setup_name = f"Notifier-{version}-setup.exe"
    setup = os.path.join(out, setup_name)
    ident = "NotifierAuthors.Notifier"
    loaded = load_winget(r, out, version)
    if loaded is None:
        return None
    docs = {}
    for kind, (name, text, doc) in loaded.items():
        found = schema_faults(text, doc)
        r.check(f"winget: {name} keeps the rules of the schema its first line names ({'; '.join(found) or 'no fault'})",
                not found)
        if not isinstance(doc, dict):
            return None
        docs[kind] = doc
        r.check(f"winget: {name} is the {kind} manifest of {ident} {version}, schema 1.10.0",
                doc.get("ManifestType") == kind and doc.get("PackageIdentifier") == ident and
                doc.get("PackageVersion") == version and doc.get("ManifestVersion") == "1.10.0" and
                f"winget-manifest.{kind}.1.10.0.schema.json" in text.splitlines()[0])
    r.check("winget: the default locale is the locale file's",
            docs["version"].get("DefaultLocale") == docs["defaultLocale"].get("PackageLocale") == "en-US")

    inst = docs["installer"]
    r.check("winget: installer type nullsoft, and the setup is a Nullsoft one",
            inst.get("InstallerType") == "nullsoft" and b"Nullsoft" in open(setup, "rb").read())
    r.check("winget: scope user", inst.get("Scope") == "user")
    r.check("winget: silent among the install modes", "silent" in (inst.get("InstallModes") or []))
    switches = inst.get("InstallerSwitches") if isinstance(inst.get("InstallerSwitches"), dict) else {}
    r.check("winget: Silent and SilentWithProgress are the setup's /S",
            switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S")
    # NSIS takes the folder from a bare /D= at the end of the line, spaces and all.
    r.check("winget: InstallLocation is the setup's bare /D=<INSTALLPATH>",
            switches.get("InstallLocation") == "/D=<INSTALLPATH>")
    r.check("winget: upgrade behaviour install", inst.get("UpgradeBehavior") == "install")
    codes = inst.get("ExpectedReturnCodes") or []
    table = {c.get("InstallerReturnCode"): c for c in codes if isinstance(c, dict)}
    statuses = exit_statuses()
    r.check(f"winget: the expected return codes are the setup's failure statuses, once each ({sorted(table)})",
            len(table) == len(codes) and sorted(table) == sorted(statuses) == sorted(EXPECTED_RESPONSES))
    for code, entry in sorted(table.items(), key=lambda item: str(item[0])):
        response = entry.get("ReturnResponse")
        fits = EXPECTED_RESPONSES.get(code, set())
        r.check(f"winget: return code {code!r}: {response!r}, as ExitStatuses.nsh says, and one that fits",
                response == statuses.get(code) and (fits is None or response in fits))
        # Without an address winget answers a custom status with "Contact package support".
        if response == "custom":
            r.check(f"winget: return code {code!r} is custom, with the project's address ({entry.get('ReturnResponseUrl')})",
                    entry.get("ReturnResponseUrl") == project)
    loc = docs["defaultLocale"]
    r.check(f"winget: ReleaseDate {inst.get('ReleaseDate')!r} is the release commit's day",
            inst.get("ReleaseDate") == release_day())
    product = inst.get("ProductCode")
    entries = inst.get("AppsAndFeaturesEntries")
    # The moderators' rule: an entry's name, publisher and version only where they differ from
    # the package's; this setup writes the package's own.
    r.check(f"winget: one apps-and-features entry, the product code alone ({entries})",
            entries == [{"ProductCode": product}] and product is not None)
    installers = inst.get("Installers")
    if r.check("winget: one installer", isinstance(installers, list) and len(installers) == 1 and isinstance(installers[0], dict)):
        one = installers[0]
        machines = {"x86": 0x14C, "x64": 0x8664, "arm64": 0xAA64}
        r.check(f"winget: architecture {one.get('Architecture')} is the setup's",
                machines.get(one.get("Architecture")) == pe_machine(setup))
        r.check(f"winget: installer URL {one.get('InstallerUrl')} is the setup's under {base}",
                one.get("InstallerUrl") == f"{base}/{setup_name}")
        value = str(one.get("InstallerSha256"))
        r.check("winget: installer SHA-256 is the setup's", SHA256.match(value) is not None and value.lower() == sha256(setup))
    with open(os.path.join(TOP, "LICENSE"), encoding="utf-8") as f:
        licence = f.readline().strip()
    r.check(f"winget: licence {loc.get('License')!r} as LICENSE says ({licence!r})",
            loc.get("License") == "MIT" and licence == "MIT License")
    for field in ("PackageUrl", "PublisherUrl", "ReleaseNotesUrl"):
        r.check(f"winget: {field} {loc.get(field)} is the project's address", loc.get(field) == project)
    return docs


def check_scoop(r, out, version, base, project):
    zip_name = f"Notifier-{version}.zip"
    path = os.path.join(out, "scoop", "notifier.json")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError) as error:
        r.check(f"scoop: {path} is JSON ({error})", False)
        return
    found = faults(rules("scoop.schema.json"), doc)
    r.check(f"scoop: the manifest keeps the rules of Scoop's schema ({'; '.join(found) or 'no fault'})", not found)
    if not isinstance(doc, dict):
        return
    r.check(f"scoop: version {doc.get('version')!r}", doc.get("version") == version)
    r.check(f"scoop: homepage {doc.get('homepage')} is the project's address", doc.get("homepage") == project)
    r.check(f"scoop: url {doc.get('url')} is the zip's under {base}", doc.get("url") == f"{base}/{zip_name}")
    value = str(doc.get("hash"))
    value = value[len("sha256:"):] if value.startswith("sha256:") else value
    r.check("scoop: hash is the zip's SHA-256", SHA256.match(value) is not None and value.lower() == sha256(os.path.join(out, zip_name)))
    r.check("scoop: a description and the licence", bool(doc.get("description")) and doc.get("license") == "MIT")
    with zipfile.ZipFile(os.path.join(out, zip_name)) as z:
        files = set(z.namelist())
    shortcuts = doc.get("shortcuts")
    r.check(f"scoop: the program as the one shortcut, named Notifier, to a file the zip holds ({shortcuts})",
            shortcuts == [["Notifier.exe", "Notifier"]] and shortcuts[0][0] in files)


def release_day():
    stamp = subprocess.run(["git", "-C", TOP, "log", "-1", "--format=%cd", "--date=format-local:%Y-%m-%d", "HEAD"],
                           check=True, capture_output=True, text=True, env={**os.environ, "TZ": "UTC0"}).stdout.strip()
    return stamp


def check_release(r, out, version, base, project):
    print(f"-- {out}, released under {base}, the project at {project}")
    check_winget(r, out, version, base, project)
    check_scoop(r, out, version, base, project)


def check_rules(r, out, version):
    """The rules themselves refuse what each package manager's checks refuse."""
    print("-- the schemas' rules refuse a manifest that breaks them")
    loaded = load_winget(r, out, version)
    with open(os.path.join(out, "scoop", "notifier.json"), encoding="utf-8") as f:
        scoop = json.load(f)
    if loaded is None:
        return

    def without(doc, key):
        return {k: v for k, v in doc.items() if k != key}

    def installer_with(**fields):
        doc = dict(loaded["installer"][2])
        doc["Installers"] = [{**doc["Installers"][0], **fields}]
        return doc
    inst = loaded["installer"][2]
    cases = [
        ("scoop without homepage", "scoop", without(scoop, "homepage")),
        ("scoop without license", "scoop", without(scoop, "license")),
        ("scoop with a field Scoop does not know", "scoop", {**scoop, "home": scoop["homepage"]}),
        ("scoop with a hash that is no SHA-256", "scoop", {**scoop, "hash": "abc"}),
        ("winget locale without License", "defaultLocale", without(loaded["defaultLocale"][2], "License")),
        ("winget locale with a PackageUrl that is no address", "defaultLocale", {**loaded["defaultLocale"][2], "PackageUrl": "notifier"}),
        ("winget version without DefaultLocale", "version", without(loaded["version"][2], "DefaultLocale")),
        ("winget installer without Installers", "installer", without(inst, "Installers")),
        ("winget installer with a response winget does not know", "installer",
         {**inst, "ExpectedReturnCodes": [{"InstallerReturnCode": 5, "ReturnResponse": "folderNotWritable"}]}),
        ("winget installer with return code 0", "installer",
         {**inst, "ExpectedReturnCodes": [{"InstallerReturnCode": 0, "ReturnResponse": "custom"}]}),
        ("winget installer with a misspelt field", "installer", {**inst, "Upgradebehavior": "install"}),
        ("winget installer with a short SHA-256", "installer", installer_with(InstallerSha256="ABC")),
        ("winget installer with an architecture winget does not know", "installer", installer_with(Architecture="i686")),
        ("winget installer with a release date that is no date", "installer", {**inst, "ReleaseDate": "19 December"}),
    ]
    for name, kind, doc in cases:
        if kind == "scoop":
            found = faults(rules("scoop.schema.json"), doc)
        else:
            found = schema_faults(loaded[kind][1], doc)
        r.check(f"{name}: refused ({'; '.join(found)[:160] or 'taken'})", bool(found))


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out, release_url, project_url, work = sys.argv[1:]
    r = Results()
    version = subprocess.run(["bash", os.path.join(TOP, "scripts", "version.sh")], check=True,
                             capture_output=True, text=True).stdout.strip()
    setup, zip_name = f"Notifier-{version}-setup.exe", f"Notifier-{version}.zip"
    if not all(os.path.isfile(os.path.join(out, f)) for f in (setup, zip_name)):
        r.check(f"the release {setup} and {zip_name} in {out} (dist.reproducible builds it)", False)
        return 1
    # make dist with both addresses, as for a submission.
    check_release(r, out, version, release_url.replace("{version}", version).rstrip("/"), project_url.rstrip("/"))
    check_rules(r, out, version)

    # The same files without addresses: placeholders, and a word that they are not for submission.
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for f in (setup, zip_name):
        shutil.copy(os.path.join(out, f), work)
    script = os.path.join(TOP, "scripts", "manifests.sh")

    def run(*urls):
        return subprocess.run(["bash", script, work, version, release_day(), *urls], capture_output=True, text=True)

    placeholder = run()
    r.check("manifests.sh without addresses says its manifests are not for submission",
            placeholder.returncode == 0 and placeholder.stdout.count("not for submission") == 2)
    check_release(r, work, version, PLACEHOLDER.replace("{version}", version), PROJECT_PLACEHOLDER)

    print("-- addresses the manifests cannot carry")
    for release, project in (("ftp://downloads.example.org/notifier", ""), ("downloads.example.org/notifier", ""),
                             ("http://downloads.example.org/notifier", ""), ("https://", ""),
                             ("https://downloads.example.org/get?file=", ""), ("https://downloads.example.org/v{version}#files", ""),
                             ("https://downloads.example.org/my notifier", ""), ("https://downloads.example.org/n'otifier", ""),
                             ('https://downloads.example.org/"notifier"', ""), ("https://downloads.example.org/$version", ""),
                             ("https://downloads.example.org/v{ver}", ""),
                             ("", "http://example.org/notifier"), ("", "https://example.org/notifier?tab=readme"),
                             ("", "https://example.org/notifier/v{version}")):
        shutil.rmtree(os.path.join(work, "winget"), ignore_errors=True)
        shutil.rmtree(os.path.join(work, "scoop"), ignore_errors=True)
        refused = run(release, project)
        checked = subprocess.run(["bash", script, "--check", release, project], capture_output=True, text=True)
        bad = release or project
        r.check(f"{release!r} and {project!r} refused with a reason, nothing written, and by --check (exit statuses {refused.returncode}, {checked.returncode})",
                refused.returncode != 0 and bad in refused.stderr and checked.returncode != 0 and
                not os.path.exists(os.path.join(work, "winget")) and not os.path.exists(os.path.join(work, "scoop")))
    checked = subprocess.run(["bash", script, "--check", release_url, project_url], capture_output=True, text=True)
    r.check(f"--check takes the addresses make dist was given ({checked.returncode}: {checked.stderr.strip()})", checked.returncode == 0)
    os.remove(os.path.join(work, setup))
    missing = run()
    r.check(f"without the setup manifests.sh fails, naming it (exit status {missing.returncode})",
            missing.returncode != 0 and setup in missing.stderr)

    print(f"{r.passed} passed, {r.failed} failed")
    return 0 if r.failed == 0 and r.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
