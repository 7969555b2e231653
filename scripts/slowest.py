#!/usr/bin/env python3
"""Prints the slowest tests of the test command's stages:

    slowest.py <count> <ctest log> [<32-bit results.json>]

The ctest log gives each 64-bit test's time ("Test #N: name ... Passed
12.34 sec"), the 32-bit stage's results.json each i686 test's. Missing
files are passed over (a stage that did not run).
"""
import json
import os
import re
import sys

CTEST_RE = re.compile(r"Test +#\d+: (\S+).*?(?:Passed|Failed|\*\*\*\S+|Not Run)\s+([0-9.]+) sec")


def main():
    count = int(sys.argv[1])
    times = []
    if len(sys.argv) > 2 and os.path.isfile(sys.argv[2]):
        with open(sys.argv[2], errors="replace") as f:
            for line in f:
                m = CTEST_RE.search(line)
                if m:
                    times.append((float(m.group(2)), "x86_64", m.group(1)))
    if len(sys.argv) > 3 and os.path.isfile(sys.argv[3]):
        with open(sys.argv[3]) as f:
            report = json.load(f)
        for e in report.get("programs", []):
            for r in e.get("results", []):
                if "ms" in r:
                    times.append((r["ms"] / 1000.0, "i686", f"{e['program']} {r['name']}"))
    times.sort(key=lambda t: -t[0])
    print(f"slowest {min(count, len(times))} tests:")
    for seconds, stage, name in times[:count]:
        print(f"  {seconds:8.1f} s  {stage:6}  {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
