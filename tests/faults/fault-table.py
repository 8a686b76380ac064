#!/usr/bin/env python3
"""Runs the fault-injection test (fault.injection.*) and prints its table as the Markdown of
docs/testing.md's section on it: the date, commit, Wine, the machine and its load, then one row
for each kind of point (the step, the call that fails, the program's function that made it) with
how the run ended after the first failure and after each second failure in the report's path.

    tests/faults/fault-table.py [PRESET]
"""
import bisect
import collections
import os
import re
import subprocess
import sys
import time

SECONDS = ["malloc", "calloc", "FormatMessageW", "MessageBoxW"]
STEPS = ["start", "minimize", "click 1", "click 2", "click 3", "close"]


def run(*command, **options):
    return subprocess.run(command, check=False, text=True, capture_output=True, **options)


def symbols(exe):
    """The executable's functions, by address relative to its base."""
    listed = run("x86_64-w64-mingw32-nm", "-C", exe).stdout.splitlines()
    found = []
    for line in listed:
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("t", "T"):
            found.append((int(parts[0], 16), parts[2]))
    found.sort()
    headers = run("x86_64-w64-mingw32-objdump", "-p", exe).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", headers, re.M).group(1), 16)
    return [(address - base, name) for address, name in found]


# Frames of the runtime and the standard library, passed over to name the program's own caller.
LIBRARY = re.compile(r"^(operator new|__|\.text|_Unwind|([\w:<>,*& ]+ )?std::|__gnu_cxx)")


def caller(frames, table):
    addresses = [entry[0] for entry in table]
    named = []
    frames, _, occurrence = frames.partition("#")
    for frame in frames.split(","):
        if not frame:
            continue
        index = bisect.bisect_right(addresses, int(frame, 16)) - 1
        name = table[index][1] if index >= 0 else "?"
        named.append(name)
    # A callback's calls are told apart by their place in the step.
    suffix = f" (call {occurrence} of the step)" if occurrence else ""
    for name in named:
        if not LIBRARY.match(name):
            return name.split("(")[0] + suffix
    return (named[0].split("(")[0] if named else "?") + suffix


def main():
    preset = sys.argv[1] if len(sys.argv) > 1 else "default"
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    os.chdir(top)
    build = "build/win64" if preset == "default" else f"build/{preset}/win64"
    when = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    commit = run("git", "rev-parse", "--short", "HEAD").stdout.strip()
    if run("git", "diff", "--quiet", "HEAD", "--").returncode:
        commit += " with uncommitted changes"
    wine = run("/usr/lib/wine/wine64", "--version").stdout.strip()
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "unknown processor")
    load_before = " ".join(open("/proc/loadavg").read().split()[:3])
    began = time.monotonic()
    tested = run("ctest", "--preset", preset, "-R", r"^fault\.injection\.")
    took = time.monotonic() - began
    load_after = " ".join(open("/proc/loadavg").read().split()[:3])

    table = symbols(f"{build}/tests/faults/Notifier-inject.exe")
    kinds = collections.OrderedDict()
    firsts = collections.Counter()
    seconds = collections.Counter()
    rows = []
    for shard in sorted(os.listdir(f"{build}/tests/faults")):
        if shard.startswith("rows-") and shard.endswith(".tsv"):
            rows += [line.rstrip("\n").split("\t")
                     for line in open(f"{build}/tests/faults/{shard}")]
    points = collections.OrderedDict()
    for step, call, frames, second, outcome, detail in rows:
        point = points.setdefault((step, call, frames), {"first": None, "then": {}})
        if second:
            point["then"][second] = outcome
            seconds[outcome] += 1
        else:
            point["first"] = outcome
            firsts[outcome] += 1
    for (step, call, frames), point in points.items():
        key = (step, call, caller(frames, table), point["first"],
               tuple(point["then"].get(second, "") for second in SECONDS))
        kinds[key] = kinds.get(key, 0) + 1

    passed = "passed" if tested.returncode == 0 else "FAILED"
    print(f"What the last recorded run printed ({when}, commit {commit}, {wine}, "
          f"{os.cpu_count()} cores ({cpu}), load average {load_before} before and {load_after} "
          f"after): `fault.injection.*` {passed} in {took:.0f} s, "
          f"{sum(firsts.values())} points, {sum(seconds.values())} second failures.")
    print()
    print("| step | call that fails | made from | points | first failure | "
          + " | ".join(f"then {second}" for second in SECONDS) + " |")
    print("|---|---|---|---|---|" + "---|" * len(SECONDS))
    for key in sorted(kinds, key=lambda k: (STEPS.index(k[0]), k[1], k[2], k[3] or "")):
        step, call, where, first, then = key
        print(f"| {step} | `{call}` | `{where}` | {kinds[key]} | {first or ''} | "
              + " | ".join(then) + " |")
    print()
    print("First failures: " + ", ".join(f"{n} {c}" for c, n in firsts.most_common()) + ".")
    print("Second failures: " + ", ".join(f"{n} {c}" for c, n in seconds.most_common()) + ".")
    return tested.returncode


if __name__ == "__main__":
    sys.exit(main())
