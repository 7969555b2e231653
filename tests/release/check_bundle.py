#!/usr/bin/env python3
"""Checks of an unpacked release bundle (run by scripts/release-check.sh).

    check_bundle.py layout  <bundle> <width> <source root> <zip>
    check_bundle.py pe      <bundle> <width> <version> [--signed]
    check_bundle.py hooks   <bundle> <width> <test build's bin folder> [<symbols folder>]
    check_bundle.py msvc    <bundle> <width> <source root> <work folder>
    check_bundle.py program <exe> <width> <bundle> <DLL the exe links>...

Each prints what it checked and exits 1 with the list of faults. The
bundle's README and papers are checked by check_docs.py, the symbols package
by check_symbols.py.
"""
import os
import re
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import zipfile

from bundle_util import (ARCH, EXPORT_TABLES, HERE, MACHINE, PE_FILES, bundle_files, check_sums, docs, fault,
                         faults, finish, pe, read, system_dll)

FIXED_FILES = [
    "bin/KLIXu.dll", "bin/KLIX_PD.dll", "bin/KLIX.env",
    "tool/KLIX_PD_Tool.exe", "tool/README.txt",
    "simulator/IBScanUltimate.dll", "simulator/IBScanUltimate.ini", "simulator/README.txt",
    "include/KLIX_API.h", "include/NTGTEN_API.h", "include/ibsu_vendor.h",
    "lib/KLIX_PD.def", "lib/KLIX_PD.lib", "lib/libKLIX_PD.a", "lib/KLIXu.def", "lib/KLIXu.lib", "lib/libKLIXu.a",
    "sample/BUILD.txt",
    "docs/API-NTGTEN.md", "docs/API-KLIX.md", "docs/capture-sequence.png", "docs/capture-sequence.svg",
    "README.md", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "CHANGES.md", "SHA256SUMS", "VERSION",
]


def sample_sources(root):
    """Every source of the tree's sample/ folder ships."""
    return sorted(f for f in os.listdir(os.path.join(root, "sample")) if f.endswith((".c", ".h")))


def sample_programs(root):
    return [f[:-2] for f in sample_sources(root) if f.endswith(".c") and f != "sample_support.c"]


def def_exports(path):
    """(name as the DLL exports it, ordinal) of a module definition."""
    out = {}
    in_exports = False
    for line in read(path).splitlines():
        line = line.split(";")[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
            continue
        if in_exports:
            m = re.match(r"^(\S+)\s+@(\d+)", line)
            if not m:
                fault(f"{os.path.basename(path)}: unreadable line '{line}'")
                continue
            out[re.sub(r"@\d+$", "", m.group(1))] = int(m.group(2))
    return out


# -- layout ---------------------------------------------------------------------
def check_layout(bundle, width, root, zip_path):
    version = read(os.path.join(root, "VERSION")).strip()
    top = f"KLIX-{version}-win{width}"
    if os.path.basename(bundle.rstrip("/")) != top:
        fault(f"bundle folder is {os.path.basename(bundle)}, not {top}")
    if os.path.basename(zip_path) != top + ".zip":
        fault(f"zip is named {os.path.basename(zip_path)}, not {top}.zip")
    with zipfile.ZipFile(zip_path) as z:
        infos = z.infolist()
        names = [i.filename for i in infos]
        if names != sorted(names):
            fault("zip entries are not sorted by name")
        if any(not n.startswith(top + "/") for n in names):
            fault("zip entries outside the top folder " + top)
        if len({i.date_time for i in infos}) != 1:
            fault("zip entries carry different times")
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        if epoch is None:
            epoch = subprocess.run(["git", "-C", root, "log", "-1", "--format=%ct"], capture_output=True,
                                   text=True).stdout.strip()
        # A zip keeps seconds in steps of two.
        want = time.gmtime(max(int(epoch), 315532800))[:6] if epoch else None
        if want and infos and infos[0].date_time != want[:5] + (want[5] // 2 * 2,):
            fault(f"zip time {infos[0].date_time} is not the commit's")

    files = bundle_files(bundle)
    expected = sorted(FIXED_FILES + ["sample/" + f for f in sample_sources(root)])
    if files != expected:
        fault("files differ from the bundle's list: missing "
              f"{sorted(set(expected) - set(files))}, extra {sorted(set(files) - set(expected))}")
    check_sums(bundle)

    if read(os.path.join(bundle, "VERSION")) != version + "\n":
        fault("VERSION differs from the source tree's VERSION")

    for h in ("KLIX_API.h", "NTGTEN_API.h", "ibsu_vendor.h"):
        if read(os.path.join(bundle, "include", h), "rb") != read(os.path.join(root, "include", h), "rb"):
            fault(f"include/{h} differs from the source tree's")
    for f in sample_sources(root):
        if read(os.path.join(bundle, "sample", f), "rb") != read(os.path.join(root, "sample", f), "rb"):
            fault(f"sample/{f} differs from the source tree's")
    build = read(os.path.join(bundle, "sample", "BUILD.txt"))
    for name in sample_programs(root):
        if not re.search(rf"^  {ARCH[width]}-w64-mingw32-gcc .*{name}\.c sample_support\.c .* -o {name}\.exe\r?$",
                         build, re.M):
            fault(f"sample/BUILD.txt has no mingw build line of {name} for this width")
        if not re.search(rf"^  cl .*{name}\.c sample_support\.c .*KLIXu\.lib user32\.lib\r?$", build, re.M):
            fault(f"sample/BUILD.txt has no Microsoft build line of {name}")

    # The test program lies apart and says what it is for.
    tool = read(os.path.join(bundle, "tool", "README.txt")).replace("\r\n", " ").replace("\n", " ")
    for words in ("the test program of the NTGTEN interface", "it is not shipped to stations"):
        if words not in tool:
            fault(f"tool/README.txt does not say '{words}'")

    # The simulated scanner library stays out of bin/ and says what it is.
    sim = read(os.path.join(bundle, "simulator", "README.txt"))
    if "A station uses the scanner maker's own IBScanUltimate.dll" not in sim.replace("\r\n", " ").replace("\n",
                                                                                                          " "):
        fault("simulator/README.txt does not say that a station uses the scanner maker's library")
    ini = read(os.path.join(bundle, "simulator", "IBScanUltimate.ini"))
    if "[Simulator]" not in ini or "Mode=automatic" not in ini:
        fault("simulator/IBScanUltimate.ini is not a sample of the simulator's settings")
    # Its settings table refers to this section.
    if "## Captures" not in sim:
        fault("simulator/README.txt lacks the section Captures")

    # KLIX.env: every key of the README's table but the test builds' own
    # section, all off.
    readme = docs.Markdown(read(os.path.join(root, "README.md")))
    env = read(os.path.join(bundle, "bin", "KLIX.env"))
    if "\n" in env.replace("\r\n", ""):
        fault("KLIX.env has line ends other than CR LF")
    got = {}
    section = None
    for line in env.splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        m = re.match(r"^\[(\w+)\]$", line)
        if m:
            section = m.group(1)
            if section.upper() == docs.TEST_SECTION:
                fault("KLIX.env has a TEST section")
            continue
        key, _, value = line.partition("=")
        got[(section, key)] = value
    want = {}
    for sec, key, typ, default, _, _ in docs.settings_rows(readme):
        if sec != docs.TEST_SECTION:
            want[(sec, key)] = "0" if typ.startswith("bool") else default if typ.startswith("integer") else ""
    if not want or set(got) != set(want):
        fault(f"KLIX.env keys differ from the README's table: missing {sorted(set(want) - set(got))}, "
              f"extra {sorted(set(got) - set(want))}")
    for k, v in want.items():
        if k in got and got[k] != v:
            fault(f"KLIX.env {k[0]}/{k[1]}={got[k]}, not '{v}' (off)")
    if "FAILALLOC" in env:
        fault("KLIX.env names the test builds' FAILALLOC")

    # API references: every export has its entry and declaration.
    for api, table in (("NTGTEN", EXPORT_TABLES["KLIX_PD"]), ("KLIX", EXPORT_TABLES["KLIXu"])):
        text = read(os.path.join(bundle, "docs", f"API-{api}.md"))
        for e in docs.read_exports(os.path.join(root, table)):
            if not re.search(rf"^### {re.escape(e.name)}$", text, re.M):
                fault(f"API-{api}.md has no entry for {e.name}")
            if not e.quoted and not re.search(rf"\b{re.escape(e.name)}\(", text):
                fault(f"API-{api}.md has no declaration of {e.name}")
        for word in ("Result", "Thread", "Events"):
            if word not in text:
                fault(f"API-{api}.md never mentions {word}")
        if "{{" in text:
            fault(f"API-{api}.md holds an unfilled marker")
    ntgten = read(os.path.join(bundle, "docs", "API-NTGTEN.md"))
    for row in ("typedef struct NTGTEN_TEXT_BLOCK {", "| 12-139 | `text` | `char[128]` |", "| 180-183 | `color` |",
                "184 bytes in all"):
        if row not in ntgten:
            fault(f"API-NTGTEN.md lacks the text block's layout ({row})")

    png = read(os.path.join(bundle, "docs", "capture-sequence.png"), "rb")
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        fault("capture-sequence.png is not a PNG picture")
    else:
        w, h = struct.unpack(">II", png[16:24])
        if w < 800 or h < 800:
            fault(f"capture-sequence.png is only {w} x {h}")
    try:
        svg = ET.parse(os.path.join(bundle, "docs", "capture-sequence.svg")).getroot()
        texts = " ".join(t.text or "" for t in svg.iter("{http://www.w3.org/2000/svg}text"))
        for call in ("NTGTEN_MAIN_Init", "NTGTEN_GRABBER_live", "NTGTEN_FINGER_takePicture", "event 12",
                     "NTGTEN_MAIN_Exit"):
            if call not in texts:
                fault(f"capture-sequence.svg does not show {call}")
    except ET.ParseError as e:
        fault(f"capture-sequence.svg is not XML: {e}")

    # Module definitions: the DLLs' plain-named exports with their ordinals.
    for dll, table in EXPORT_TABLES.items():
        d = def_exports(os.path.join(bundle, "lib", f"{dll}.def"))
        _, exported, _ = pe.PE(os.path.join(bundle, "bin", f"{dll}.dll")).exports()
        plain = {n: o for n, o in exported.items() if not n.startswith("@")}
        if d != plain:
            fault(f"lib/{dll}.def does not list exactly {dll}.dll's plain-named exports and ordinals")
        quoted = {e.name for e in docs.read_exports(os.path.join(root, table)) if e.quoted}
        if quoted - set(exported):
            fault(f"{dll}.dll does not export {sorted(quoted - set(exported))}")
        for lib in (f"{dll}.lib", f"lib{dll}.a"):
            if read(os.path.join(bundle, "lib", lib), "rb")[:8] != b"!<arch>\n":
                fault(f"lib/{lib} is not an archive")
    finish(f"layout of {os.path.basename(bundle)}")


# -- PE files -------------------------------------------------------------------
def windows_versions():
    """{(dll, function): (major, minor)} of windows_versions.txt; (dll, "*")
    for a whole DLL."""
    table = {}
    for line in read(os.path.join(HERE, "windows_versions.txt")).splitlines():
        if line.strip() and not line.startswith("#"):
            version, dll, function = line.split()
            table[(dll.lower(), function)] = tuple(int(x) for x in version.split("."))
    return table


def needed_windows(p, rel, table):
    """The newest Windows version the file's imports need, and the imports
    that need it."""
    newest, why = (0, 0), []
    for dll, names in p.imports().items():
        low = dll.lower()
        if not system_dll(low):
            continue
        for n in names:
            v = table.get((low, n), table.get((low, "*")))
            if v is None:
                fault(f"{rel}: imports {dll} {n}, which windows_versions.txt does not know")
                continue
            if v > newest:
                newest, why = v, []
            if v == newest:
                why.append(n)
    return newest, why


def copyright_line(bundle):
    for line in read(os.path.join(bundle, "LICENSE.txt")).splitlines():
        if line.startswith("Copyright "):
            return line.strip()
    fault("LICENSE.txt has no copyright line")
    return None


def check_pe(bundle, width, version, signed):
    exports = {}
    for rel in PE_FILES:
        exports[os.path.basename(rel).lower()] = set(pe.PE(os.path.join(bundle, rel)).exports()[1])
    table = windows_versions()
    legal = copyright_line(bundle)
    for rel, (description, siblings) in PE_FILES.items():
        name = os.path.basename(rel)
        p = pe.PE(os.path.join(bundle, rel))
        if p.machine != MACHINE[width] or p.width != width:
            fault(f"{rel}: machine {p.machine:#x}, not the {width}-bit one")
        v = p.version_info()
        if v is None:
            fault(f"{rel}: no version resource")
            continue
        for key in ("FileVersion#", "ProductVersion#", "FileVersion", "ProductVersion"):
            if v.get(key) != version:
                fault(f"{rel}: {key} {v.get(key)!r}, not {version}")
        if v.get("FileDescription") != description:
            fault(f"{rel}: FileDescription {v.get('FileDescription')!r}, not {description!r}")
        if v.get("OriginalFilename") != name:
            fault(f"{rel}: OriginalFilename {v.get('OriginalFilename')!r}, not {name}")
        if v.get("ProductName") != "KLIX fingerprint capture":
            fault(f"{rel}: ProductName {v.get('ProductName')!r}")
        if legal is not None and v.get("LegalCopyright") != legal:
            fault(f"{rel}: LegalCopyright {v.get('LegalCopyright')!r}, not LICENSE.txt's {legal!r}")
        for dll, names in p.imports().items():
            low = dll.lower()
            if low in siblings:
                missing = [n for n in names if n.startswith("#") or n not in exports[low]]
                if missing:
                    fault(f"{rel}: imports from {dll} what it does not export by name: {missing}")
            elif not system_dll(low):
                fault(f"{rel}: imports {dll}, neither a Windows DLL nor an allowed sibling")
        # The Windows version the headers state is what the imports need.
        needed, why = needed_windows(p, rel, table)
        print(f"  {rel}: imports need Windows {needed[0]}.{needed[1]} ({', '.join(sorted(why)[:4])}"
              f"{', ...' if len(why) > 4 else ''}); subsystem {p.subsystem_version[0]}.{p.subsystem_version[1]}, "
              f"operating system {p.os_version[0]}.{p.os_version[1]}")
        if p.subsystem_version != needed or p.os_version != needed:
            fault(f"{rel}: subsystem version {p.subsystem_version}, operating system version {p.os_version}: "
                  f"the imports need {needed}")
        if p.timestamp != 0:
            fault(f"{rel}: PE header time stamp {p.timestamp:#x}, not 0")
        stamp = p.exports()[0]
        if stamp != 0:
            fault(f"{rel}: export table time stamp {stamp:#x}, not 0")
        if any(p.resource_stamps()):
            fault(f"{rel}: resource time stamps {p.resource_stamps()}")
        if p.build_id() is None:
            fault(f"{rel}: no build id (CodeView record)")
        debug = [n for n in p.section_names() if n.startswith(".debug")]
        if debug:
            fault(f"{rel}: debug information shipped ({debug})")
        has_signature = len(p.dirs) > 4 and p.dirs[4][1] > 0
        if has_signature != signed:
            fault(f"{rel}: {'unsigned' if signed else 'carries a signature'}")
    finish(f"PE files of {os.path.basename(bundle)}{' (signed)' if signed else ''}")


# -- the test hooks --------------------------------------------------------------
# What the test builds' allocation-failure hook leaves in a DLL: the TEST
# keys it reads and the line it writes.
HOOK_MARKS = (b"FAILALLOC", b"[DYN_MEM_MGR][TEST]")


# Test-only code without an export or a text of its own: its name is in the
# symbols of the unstripped DLL (the symbols package of a release).
HOOK_SYMBOLS = {"KLIX_PD.dll": (b"FailCanvasAllocationsForTest",)}


def marks_only_in_test(dll, test, release, marks, release_name):
    for mark in marks:
        # The test build has them: the search would see the test code.
        if mark not in test:
            fault(f"the test build's {dll} lacks {mark.decode()}: this check would not see test code")
        if mark in release:
            fault(f"{release_name} holds {mark.decode()}: test code ships")


def check_hooks(bundle, width, test_bin, symbols=None):
    if symbols:
        for dll, names in HOOK_SYMBOLS.items():
            test = read(os.path.join(test_bin, dll), "rb")
            unstripped = read(os.path.join(symbols, "bin", dll), "rb")
            marks_only_in_test(dll, test, unstripped, names, f"the release {dll} (symbols package)")
            print(f"  {dll}: release build without {', '.join(n.decode() for n in names)}")
    for dll in ("KLIXu.dll", "KLIX_PD.dll"):
        if not os.path.exists(os.path.join(test_bin, dll)):
            fault(f"no test build's {dll} in {test_bin} to hold the bundle's against (scripts/build.sh makes it)")
            continue
        test = read(os.path.join(test_bin, dll), "rb")
        shipped = read(os.path.join(bundle, "bin", dll), "rb")
        marks_only_in_test(dll, test, shipped, HOOK_MARKS, f"bin/{dll}")
        print(f"  {dll}: test build {len(test)} bytes with the hook's marks, shipped {len(shipped)} bytes without")
    finish(f"test hooks of {os.path.basename(bundle)} ({width}-bit)")


# -- import libraries as the Microsoft toolchain uses them ---------------------
SHIM = os.path.join(HERE, "msvc")


def run(cmd, cwd=None):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        fault(f"{' '.join(cmd)} failed ({r.returncode}):\n{r.stdout}{r.stderr}")
    return r


def check_msvc(bundle, width, root, work):
    os.makedirs(work, exist_ok=True)
    target = "i686-pc-windows-msvc" if width == 32 else "x86_64-pc-windows-msvc"
    tables = {dll: docs.read_exports(os.path.join(root, t)) for dll, t in EXPORT_TABLES.items()}
    dll_exports = {}
    for dll, table in tables.items():
        _, named, _ = pe.PE(os.path.join(bundle, "bin", f"{dll}.dll")).exports()
        dll_exports[dll] = named
        if set(named) != {e.name for e in table}:
            fault(f"{dll}.dll exports differ from {EXPORT_TABLES[dll]}")

    # Every plain-named export, declared and called as code of the Microsoft
    # compiler does: __declspec(dllimport), __stdcall (the two module
    # functions __cdecl), one int a 32-bit argument word.
    decls, calls, refs = [], [], []
    for dll, table in tables.items():
        for e in table:
            if e.quoted:
                continue
            conv = "__cdecl" if e.words == "cdecl" else "__stdcall"
            n = 0 if e.words == "cdecl" else int(e.words)
            params = ", ".join(["int"] * n) or "void"
            decls.append(f"__declspec(dllimport) int {conv} {e.name}({params});")
            calls.append(f"    r += {e.name}({', '.join(['0'] * n)});")
            refs.append(f"    klix_sink = (void*)&{e.name};")
    calls_c = ("/* Generated: calls every plain-named export of KLIXu.dll and KLIX_PD.dll. */\n"
               + "\n".join(decls) + "\n"
               "void take_header_refs_c(void);\n"
               "void take_header_refs_cpp(void);\n"
               "int __cdecl entry(void) {\n    int r = 0;\n" + "\n".join(calls) + "\n"
               "    take_header_refs_c();\n    take_header_refs_cpp();\n    return r;\n}\n")
    # The same functions through the public headers: their declarations must
    # give the names the import libraries resolve.
    refs_body = "\n".join(refs)
    refs_c = ('#include "NTGTEN_API.h"\n#include "KLIX_API.h"\n'
              "void* volatile klix_sink;\n"
              "void take_header_refs_c(void) {\n" + refs_body + "\n}\n")
    refs_cpp = ('#include "NTGTEN_API.h"\n#include "KLIX_API.h"\n'
                'extern "C" void* volatile klix_sink;\n'
                'extern "C" void take_header_refs_cpp(void) {\n' + refs_body + "\n}\n")
    for name, text in (("calls.c", calls_c), ("refs.c", refs_c), ("refs.cpp", refs_cpp)):
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    common = ["clang", f"--target={target}", "-c", "-O1", "-fms-extensions", "-fno-exceptions",
              "-Wall", "-Werror", "-Wno-microsoft-cast", "-I", SHIM, "-I", os.path.join(bundle, "include")]
    run(common + ["-x", "c", "calls.c", "-o", "calls.obj"], work)
    run(common + ["-x", "c", "refs.c", "-o", "refs_c.obj"], work)
    run(common + ["-x", "c++", "-std=c++14", "refs.cpp", "-o", "refs_cpp.obj"], work)
    if faults:
        finish(f"MSVC-format import libraries of {os.path.basename(bundle)}")
    if width == 32:
        # The objects refer to the decorated names (as MSVC's do).
        listing = run(["llvm-nm", "--undefined-only", "calls.obj", "refs_c.obj", "refs_cpp.obj"], work).stdout
        nm = [line.split()[-1] for line in listing.splitlines() if line.strip().startswith("U ")]
        for dll, table in tables.items():
            for e in table:
                if e.quoted:
                    continue
                sym = f"__imp__{e.name}" + ("" if e.words == "cdecl" else f"@{4 * int(e.words)}")
                if nm.count(sym) != 3:
                    fault(f"the objects do not all refer to {sym}")
    lib = os.path.join(bundle, "lib")
    run(["lld-link", "/nologo", "/nodefaultlib", "/entry:entry", "/subsystem:console", "/out:msvc_client.exe",
         "calls.obj", "refs_c.obj", "refs_cpp.obj", os.path.join(lib, "KLIX_PD.lib"), os.path.join(lib, "KLIXu.lib")],
        work)
    exe = os.path.join(work, "msvc_client.exe")
    if not faults:
        imports = pe.PE(exe).imports()
        if set(imports) != {"KLIXu.dll", "KLIX_PD.dll"}:
            fault(f"the client imports {sorted(imports)}, not KLIXu.dll and KLIX_PD.dll alone")
        for dll in tables:
            got = sorted(imports.get(f"{dll}.dll", []))
            want = sorted(n for n in dll_exports[dll] if not n.startswith("@"))
            if got != want:
                fault(f"imports from {dll}.dll are not exactly its plain exported names: "
                      f"missing {sorted(set(want) - set(got))}, extra {sorted(set(got) - set(want))}")
        print(f"  {sum(len(v) for v in imports.values())} imports, each the plain exported name")
    finish(f"MSVC-format import libraries of {os.path.basename(bundle)}")


# -- a program built from the bundle -------------------------------------------------
def check_program(exe, width, bundle, linked):
    """The program imports the DLLs its build line links (and Windows'),
    each by a name the DLL exports."""
    p = pe.PE(exe)
    if p.machine != MACHINE[width]:
        fault(f"{exe}: machine {p.machine:#x}")
    siblings = {}
    for dll in ("KLIX_PD.dll", "KLIXu.dll"):
        siblings[dll.lower()] = set(pe.PE(os.path.join(bundle, "bin", dll)).exports()[1])
    imported = set()
    for dll, names in p.imports().items():
        low = dll.lower()
        if low in siblings:
            imported.add(low)
            bad = [n for n in names if n not in siblings[low]]
            if bad:
                fault(f"imports from {dll} names it does not export: {bad}")
        elif not system_dll(low):
            fault(f"imports {dll}, neither a Windows DLL nor KLIX_PD.dll / KLIXu.dll")
    want = {f"{d.lower()}.dll" for d in linked}
    if imported != want:
        fault(f"imports {sorted(imported)} of the bundle's DLLs, not the linked {sorted(want)}")
    finish(f"imports of {os.path.basename(exe)}")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "layout" and len(args) == 4:
        check_layout(args[0], int(args[1]), args[2], args[3])
    elif cmd == "pe" and len(args) in (3, 4):
        check_pe(args[0], int(args[1]), args[2], len(args) == 4 and args[3] == "--signed")
    elif cmd == "msvc" and len(args) == 4:
        check_msvc(args[0], int(args[1]), args[2], args[3])
    elif cmd == "hooks" and len(args) in (3, 4):
        check_hooks(args[0], int(args[1]), args[2], args[3] if len(args) == 4 else None)
    elif cmd == "program" and len(args) >= 3:
        check_program(args[0], int(args[1]), args[2], args[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
