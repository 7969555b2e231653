"""What the release bundle checks share: the list of faults, reading files,
the bundle's files and sums, and the modules of scripts/release."""
import hashlib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "release"))
import docs  # noqa: E402,F401
import pe  # noqa: E402,F401

# Every PE file of a bundle: where it lies, its description, and the
# siblings it may import.
PE_FILES = {
    "bin/KLIXu.dll": ("KLIX scanner SDK library", set()),
    "bin/KLIX_PD.dll": ("KLIX NTGTEN capture library", {"klixu.dll"}),
    "tool/KLIX_PD_Tool.exe": ("KLIX_PD test tool", {"klix_pd.dll"}),
    "simulator/IBScanUltimate.dll": ("KLIX simulated scanner library (not the scanner maker's)", set()),
}
# DLLs that come with Windows itself.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll", "comdlg32.dll", "shell32.dll",
    "ole32.dll", "oleaut32.dll", "version.dll", "msvcrt.dll", "windowscodecs.dll", "uxtheme.dll", "shlwapi.dll",
    "ws2_32.dll", "winmm.dll", "imm32.dll", "dwmapi.dll", "bcrypt.dll", "ntdll.dll", "msimg32.dll", "setupapi.dll",
}
MACHINE = {32: 0x14C, 64: 0x8664}
ARCH = {32: "i686", 64: "x86_64"}
EXPORT_TABLES = {"KLIXu": "sdk/KLIXu.exports", "KLIX_PD": "capture/KLIX_PD.exports"}

faults = []


def fault(text):
    faults.append(text)


def finish(what):
    if faults:
        print(f"{what}: {len(faults)} fault(s)")
        for f in faults:
            print("  - " + f)
        sys.exit(1)
    print(f"{what}: ok")


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8", "newline": ""})) as f:
        return f.read()


def bundle_files(bundle):
    out = []
    for dirpath, _, names in os.walk(bundle):
        for n in names:
            out.append(os.path.relpath(os.path.join(dirpath, n), bundle).replace(os.sep, "/"))
    return sorted(out)


def system_dll(name):
    return name.lower() in SYSTEM_DLLS or name.lower().startswith("api-ms-win-")


def check_sums(folder):
    """SHA256SUMS lists every other file of the folder, each sum right."""
    files = bundle_files(folder)
    sums = {}
    for line in read(os.path.join(folder, "SHA256SUMS")).splitlines():
        m = re.match(r"^([0-9a-f]{64})  (\S+)$", line)
        if not m:
            fault(f"SHA256SUMS: bad line '{line}'")
            continue
        sums[m.group(2)] = m.group(1)
    if sorted(sums) != [f for f in files if f != "SHA256SUMS"]:
        fault(f"{os.path.basename(folder)}/SHA256SUMS does not list exactly the folder's other files")
    for rel, digest in sums.items():
        path = os.path.join(folder, rel)
        if os.path.exists(path) and hashlib.sha256(read(path, "rb")).hexdigest() != digest:
            fault(f"SHA256SUMS: {rel} does not match")
