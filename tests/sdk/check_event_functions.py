#!/usr/bin/env python3
"""Checks the stdcall byte counts of KLIXu's event functions on the 32-bit
build: each must remove (handle, context) and exactly its event's words, or
it corrupts the scanner library's stack.

usage: check_event_functions.py <nm> <KLIXu.dll>
"""
import re
import subprocess
import sys

# Event number -> argument words after (handle, context).
EVENT_WORDS = {1: 0, 2: 16, 3: 1, 4: 1, 5: 19, 6: 2, 7: 1, 9: 1, 11: 1, 12: 22, 13: 1}
# The library-wide event functions of the registry: (count, context) and
# (index, context, progress).
LIBRARY_FUNCTIONS = {"OnDeviceCount": 8, "OnInitProgress": 12}


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    out = subprocess.run([argv[1], argv[2]], check=True, capture_output=True, text=True).stdout
    found, errors = {}, []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        symbol = parts[2]
        m = re.search(r"DeviceEventILi(\d+)E.*Entry.*@(\d+)$", symbol)
        if m:
            found[int(m.group(1))] = int(m.group(2))
            continue
        for name, expected in LIBRARY_FUNCTIONS.items():
            m = re.search(r"TIBScanDeviceInfo\d+" + name + r"E.*@(\d+)$", symbol)
            if m:
                found[name] = int(m.group(1))
    for event, words in EVENT_WORDS.items():
        expected = 4 * (2 + words)
        if found.get(event) != expected:
            errors.append(f"event {event}: pops {found.get(event)} bytes, expected {expected}")
    for name, expected in LIBRARY_FUNCTIONS.items():
        if found.get(name) != expected:
            errors.append(f"{name}: pops {found.get(name)} bytes, expected {expected}")
    extra = sorted(k for k in found if isinstance(k, int) and k not in EVENT_WORDS)
    if extra:
        errors.append(f"event functions for unexpected events {extra}")
    for e in errors:
        print("FAIL", e)
    print(f"KLIXu.dll: {len(EVENT_WORDS) + len(LIBRARY_FUNCTIONS)} event functions checked, {len(errors)} problem(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
