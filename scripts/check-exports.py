#!/usr/bin/env python3
"""Static check of the 32-bit build's export tables.

For each DLL, compares the export table (objdump -p) with the expected list
in tests/exports/<dll>.expected: every expected name present with its ordinal,
no unexpected export, and - for __stdcall functions - the byte count of the
decorated symbol at the export's address (nm) equal to the expected count.
A function whose C declaration has the wrong number of argument words either
fails to link or shows a different @bytes here.

usage: check-exports.py <objdump> <nm> <bin dir> <expected dir> <dll>...
"""
import re
import subprocess
import sys


def read_expected(path):
    entries, extra_prefix = [], None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if parts[0] == "extra-prefix":
            extra_prefix = parts[1]
            continue
        ordinal, name, kind = parts[0], parts[1], parts[2]
        entries.append((None if ordinal == "-" else int(ordinal), name, kind))
    return entries, extra_prefix


def read_exports(objdump, dll):
    """{name: (ordinal, rva)} from the export directory."""
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    base_match = re.search(r"Ordinal Base\s+(\d+)", text)
    base = int(base_match.group(1)) if base_match else 1
    rvas = {}
    section = text.split("Export Address Table --", 1)
    if len(section) == 2:
        for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+\+base\[\s*(\d+)\]\s+([0-9a-fA-F]+)\s+Export RVA", section[1], re.M):
            rvas[int(m.group(2))] = int(m.group(3), 16)
    names = {}
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) == 2:
        block = table[1].lstrip("\n").split("\n\n", 1)[0]
        for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)\s*$", block, re.M):
            ordinal = int(m.group(1)) + base
            names[m.group(2)] = (ordinal, rvas.get(ordinal))
    image_base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", text).group(1), 16)
    return names, image_base


def read_symbols(nm, dll):
    """{address: [symbol names]} of global text symbols."""
    out = subprocess.run([nm, dll], check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "t"):
            symbols.setdefault(int(parts[0], 16), []).append(parts[2])
    return symbols


def check(objdump, nm, bin_dir, expected_dir, dll):
    errors = []
    expected, extra_prefix = read_expected(f"{expected_dir}/{dll.rsplit('.', 1)[0]}.expected")
    exports, image_base = read_exports(objdump, f"{bin_dir}/{dll}")
    symbols = read_symbols(nm, f"{bin_dir}/{dll}")
    wanted = set()
    for ordinal, name, kind in expected:
        wanted.add(name)
        if name not in exports:
            errors.append(f"{dll}: missing export {name}")
            continue
        got_ordinal, rva = exports[name]
        if ordinal is not None and got_ordinal != ordinal:
            errors.append(f"{dll}: {name} has ordinal {got_ordinal}, expected {ordinal}")
        if kind in ("-",):
            continue
        at = symbols.get(image_base + rva, []) if rva is not None else []
        decorated = [s for s in at if re.search(r"@\d+$", s)]
        if kind == "cdecl":
            if decorated:
                errors.append(f"{dll}: {name} should use the C convention but is {decorated[0]}")
            continue
        counts = sorted({int(s.rsplit("@", 1)[1]) for s in decorated})
        if counts != [int(kind)]:
            errors.append(f"{dll}: {name} pops {counts or 'unknown'} bytes (symbols {at}), expected {kind}")
    for name in exports:
        if name not in wanted and not (extra_prefix and name.startswith(extra_prefix)):
            errors.append(f"{dll}: unexpected export {name}")
    return len(expected), errors


def main(argv):
    if len(argv) < 6:
        print(__doc__)
        return 2
    objdump, nm, bin_dir, expected_dir = argv[1:5]
    failed = 0
    for dll in argv[5:]:
        count, errors = check(objdump, nm, bin_dir, expected_dir, dll)
        for e in errors:
            print("FAIL", e)
        print(f"{dll}: {count} expected exports, {len(errors)} problem(s)")
        failed += bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
