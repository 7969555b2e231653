#!/usr/bin/env python3
"""The symbols package of a release bundle (run by scripts/release-check.sh).

    check_symbols.py <bundle> <symbols folder> <width> [--signed]

  - the package holds every PE file of the bundle, in the same folders, with
    its debug information, a README.txt and right sums;
  - each file and its shipped twin have the same build id;
  - stripped as the release strips, each gives its shipped twin byte for
    byte (an unsigned bundle; a signed one differs by its signature);
  - the address of an export of each shipped DLL reads back, through the
    package's file, as that function in a source file of the project.

Prints what it checked and exits 1 with the list of faults.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

from bundle_util import ARCH, PE_FILES, bundle_files, check_sums, fault, finish, pe, read

# An export of each DLL and the source folder it is written in.
EXPORT_OF = {"bin/KLIXu.dll": ("KLIX_OpenDevice", "/klix/sdk/"),
             "bin/KLIX_PD.dll": ("NTGTEN_MAIN_Init", "/klix/capture/"),
             "simulator/IBScanUltimate.dll": ("IBSU_OpenDevice", "/klix/simulator/")}


def export_rva(p, name):
    """The RVA of a named export (from the export address table)."""
    rva = p.dirs[0][0]
    (_, _, _, _, _, base, nfuncs, nnames, funcs, names, ords) = struct.unpack_from("<IIHHIIIIIII", p.data,
                                                                                   p.off(rva))
    for i in range(nnames):
        if p.cstr(p.u32(names + 4 * i)) == name:
            return p.u32(funcs + 4 * p.u16(ords + 2 * i))
    return None


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    bundle, symbols, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    signed = len(sys.argv) == 5 and sys.argv[4] == "--signed"
    arch = ARCH[width]
    want = sorted(list(PE_FILES) + ["README.txt", "SHA256SUMS"])
    if bundle_files(symbols) != want:
        fault(f"the symbols package holds {bundle_files(symbols)}, not {want}")
    check_sums(symbols)
    note = read(os.path.join(symbols, "README.txt"))
    if "addr2line" not in note or "build id" not in note:
        fault("the symbols package's README.txt does not say how to read a crash address")
    with tempfile.TemporaryDirectory() as work:
        for rel in PE_FILES:
            shipped_path, debug_path = os.path.join(bundle, rel), os.path.join(symbols, rel)
            if not os.path.exists(debug_path):
                continue
            shipped, debug = pe.PE(shipped_path), pe.PE(debug_path)
            sections = [n for n in debug.section_names() if n.startswith(".debug")]
            if ".debug_info" not in sections or ".debug_line" not in sections:
                fault(f"{rel}: the symbols package's file has no debug information ({sections})")
            if debug.build_id() is None or debug.build_id() != shipped.build_id():
                fault(f"{rel}: build id {debug.build_id()} in the package, {shipped.build_id()} shipped")
            stripped = os.path.join(work, os.path.basename(rel))
            subprocess.run([f"{arch}-w64-mingw32-strip", "--strip-all", "-o", stripped, debug_path], check=True,
                           env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
            same = read(stripped, "rb") == read(shipped_path, "rb")
            if not signed and not same:
                fault(f"{rel}: the package's file, stripped, differs from the shipped file")
            line = f"  {rel}: build id {debug.build_id()[:16]}..., {len(sections)} debug sections"
            if not signed:
                line += ", stripped it is the shipped file"
            if rel in EXPORT_OF:
                name, folder = EXPORT_OF[rel]
                rva = export_rva(shipped, name)
                if rva is None:
                    fault(f"{rel} does not export {name}")
                    continue
                out = subprocess.run([f"{arch}-w64-mingw32-addr2line", "-f", "-e", debug_path,
                                      hex(shipped.image_base + rva)], capture_output=True, text=True).stdout.split()
                # (32-bit symbols carry the stdcall decoration, name@bytes.
                # KLIXu's exports enter through their recording fronts,
                # Recorded_<name>, which then call the function itself.)
                function = re.sub(r"^Recorded_", "", re.sub(r"@\d+$", "", out[0])) if out else ""
                if len(out) < 2 or function != name or folder not in out[1]:
                    fault(f"{rel}: {name}'s address reads back as {out}, not {name} in {folder}")
                else:
                    line += f"; {name} at {hex(shipped.image_base + rva)} reads back as {re.sub(':.*', '', out[1])}"
            print(line)
    finish(f"symbols of {os.path.basename(bundle)}{' (signed)' if signed else ''}")


if __name__ == "__main__":
    main()
