#!/usr/bin/env python3
"""Writes the text parts of a release bundle into a staging folder: headers,
module definitions, the sample clients, the README for integrators and the
documentation (from docs/, the project's README and the public headers), the
papers (licence, third-party notices, changes), the sample settings files,
the tool's note and VERSION; and the note of the symbols package. The PE
files, import libraries and sums are added by scripts/release.sh.

    stage.py --root SRC --build BUILD --stage DIR --symbols DIR --width 32|64
             --version V --fonts REGULAR,BOLD,ITALIC

Everything comes from the source tree, so that the documents follow the README
and the headers: a README section, header declaration or export that the
documents cannot find stops the release with a message.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docs  # noqa: E402

HEADERS = ["KLIX_API.h", "NTGTEN_API.h", "ibsu_vendor.h"]
DLLS = [("KLIXu", "sdk", "sdk/KLIXu.exports"), ("KLIX_PD", "capture", "capture/KLIX_PD.exports")]
# The sample clients: program, the DLLs it links, what it takes.
SAMPLES = [
    ("klix_sample", ("KLIX_PD", "KLIXu"), "[output.png [settle-ms]]"),
    ("klix_timer_abandon", ("KLIX_PD", "KLIXu"), "[limit-ms [settle-ms]]"),
    ("klix_palm", ("KLIX_PD", "KLIXu"), "[output.png [settle-ms]]"),
    ("klix_direct", ("KLIXu",), "[output.png [settle-ms]]"),
    ("klix_device_left", ("KLIXu",), "[wait-ms]"),
]
SAMPLE_SUPPORT = ("sample_support.c", "sample_support.h")
PAPERS = ("LICENSE.txt", "CHANGES.md")


def write(path, text, crlf=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if crlf:
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def module_definition(root, build, name, subdir, table, width, version):
    """The import library's module definition of the build, with a comment
    on how the import libraries were made and on the names that only
    GetProcAddress reaches."""
    body = read(os.path.join(build, subdir, f"{name}_import.def"))
    quoted = [e for e in docs.read_exports(os.path.join(root, table)) if e.quoted]
    lines = [f"; {name}.dll, release {version}, {width}-bit: module definition of its import libraries.",
             ";"]
    if width == 32:
        lines += [f"; The names carry the decoration the compilers give __stdcall functions",
                  f"; (Name@<argument bytes>); {name}.dll exports them plain. The import libraries",
                  f"; resolve the decorated names to the plain ones; made from this file with",
                  f";   i686-w64-mingw32-dlltool -k -d {name}.def -l lib{name}.a",
                  f";   llvm-dlltool -m i386 -k -d {name}.def -l {name}.lib",
                  "; (lib.exe /def would import the decorated names: use the .lib shipped here.)"]
    else:
        lines += [f"; Made from this file with",
                  f";   x86_64-w64-mingw32-dlltool -d {name}.def -l lib{name}.a",
                  f";   llvm-dlltool -m i386:x86-64 -d {name}.def -l {name}.lib"]
    for e in quoted:
        lines.append(f"; Ordinal {e.ordinal} \"{e.name}\" is found with GetProcAddress only (see the header).")
    return "\n".join(lines) + "\n" + body


def sample_build_text(width):
    mingw = "i686-w64-mingw32-gcc" if width == 32 else "x86_64-w64-mingw32-gcc"
    msvc_arch = "x86" if width == 32 else "x64"
    out = [f"Building the sample clients ({width}-bit bundle)", "",
           "Everything needed is in this bundle: run the build lines in this folder",
           "(sample/); they use ../include and ../lib only. Each client is one file",
           "and sample_support.c, which prints the calls and keeps the window",
           "messages flowing.", "",
           f"Microsoft C/C++ (a Developer Command Prompt for {msvc_arch}):", ""]
    for name, dlls, _ in SAMPLES:
        libs = " ".join(f"{d}.lib" for d in dlls)
        out.append(f"  cl /nologo /W3 /I..\\include {name}.c sample_support.c /link /LIBPATH:..\\lib {libs} user32.lib")
    out += ["", "mingw-w64:", ""]
    for name, dlls, _ in SAMPLES:
        libs = " ".join(f"-l{d}" for d in dlls)
        out.append(f"  {mingw} -std=c99 -Wall -Wextra -I../include {name}.c sample_support.c -L../lib {libs} -luser32 "
                   f"-o {name}.exe")
    out += ["", "Running them: copy the program into ../bin, beside KLIX_PD.dll and KLIXu.dll.",
            "KLIXu.dll loads the scanner library IBScanUltimate.dll from its own folder: on",
            "a station that is the scanner maker's library, installed there; to try the",
            "clients without a scanner, copy ../simulator/IBScanUltimate.dll and",
            "../simulator/IBScanUltimate.ini into ../bin as well. Then, in ../bin:", ""]
    for name, _, args in SAMPLES:
        out.append(f"  {name}.exe {args}")
    out += ["", "Each prints every call with its result; the comment at the top of its file",
            "says what it does and what its exit status means (0 done, 1 failed, 2 bad",
            "command line). klix_sample.exe writes a 600 x 600 rolled right thumb as",
            "output.png (default klix_sample.png)."]
    return "\n".join(out) + "\n"


def tool_text(version):
    return f"""KLIX_PD_Tool.exe - the test program of the NTGTEN interface (release {version})

It calls every NTGTEN function of KLIX_PD.dll from its buttons and logs each
call with its result, and runs a scripted rolled capture of one finger: for
trying a scanner and the settings of a station before or beside the records
client. The records client does not need it: it is not shipped to stations.

To use it, copy KLIX_PD_Tool.exe into the folder of KLIX_PD.dll and KLIXu.dll
(../bin of this bundle, or the station's folder) and start it there: it loads
KLIX_PD.dll from its own folder. To try it without a scanner, copy the
simulated scanner library from ../simulator beside it as well. Remove the
tool (and the simulated library) afterwards.
"""


def symbols_text(version, width):
    mingw = "i686-w64-mingw32" if width == 32 else "x86_64-w64-mingw32"
    return f"""Symbols of KLIX {version} ({width}-bit)

The DLLs and programs of KLIX-{version}-win{width}.zip with their debug
information (DWARF), in the same folders. They are for reading a crash, not
for a station. Each file here and its shipped twin have the same build id
(the CodeView record of the debug directory, which Windows' crash dumps
record as well); stripping the debug information of a file here gives the
shipped file byte for byte (of an unsigned release).

Windows' application event log names the faulting module and the offset of
the fault in it. With mingw-w64's binutils:

  {mingw}-objdump -p bin/KLIX_PD.dll | grep ImageBase
  {mingw}-addr2line -f -C -e bin/KLIX_PD.dll <ImageBase + offset, in hex>

names the function and the source line (source paths start at /klix, the
top folder of KLIX's sources).
"""


def simulator_texts(root):
    readme = docs.Markdown(read(os.path.join(root, "simulator", "README.md")))
    text = ["The simulated scanner library", "=============================", "",
            "IBScanUltimate.dll in this folder is KLIX's simulated scanner library: it",
            "answers the scanner library's calls without hardware, for trying the bundle",
            "and for tests. A station uses the scanner maker's own IBScanUltimate.dll",
            "(with the maker's companion files), installed beside KLIXu.dll; this",
            "simulated library never goes onto a booking PC.", "",
            "To try the bundle without a scanner, copy IBScanUltimate.dll and",
            "IBScanUltimate.ini from here into ../bin, beside KLIXu.dll. The simulated",
            "scanner is in automatic mode there: a finger lands about a second after",
            "live capture starts, presses and rolls.", ""]
    for title in ("Settings file", "Models", "Captures"):
        text.append(readme.section(title).rstrip() + "\n")
    ini = ("; Settings of the simulated scanner library (see README.txt in this folder).\n"
           "; Copy this file with IBScanUltimate.dll into the folder of KLIXu.dll.\n"
           "[Simulator]\n"
           "; automatic: a finger lands, presses and rolls by itself after live capture starts\n"
           "Mode=automatic\n"
           "; one scanner attached: product|serial|readable\n"
           "DeviceCount=1\n"
           "Device0=KOJAK|SIM1001|1\n"
           "; call journal beside the DLL (off):\n"
           "; JournalFile=journal.txt\n")
    return "\n".join(text), ini


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--stage", required=True)
    ap.add_argument("--symbols", required=True)
    ap.add_argument("--width", type=int, choices=(32, 64), required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--fonts", required=True)
    a = ap.parse_args()
    root, stage = a.root, a.stage

    try:
        readme = docs.Markdown(read(os.path.join(root, "README.md")))
        # include/
        for h in HEADERS:
            os.makedirs(os.path.join(stage, "include"), exist_ok=True)
            shutil.copyfile(os.path.join(root, "include", h), os.path.join(stage, "include", h))
        # lib/*.def
        for name, subdir, table in DLLS:
            write(os.path.join(stage, "lib", f"{name}.def"),
                  module_definition(root, a.build, name, subdir, table, a.width, a.version))
        # sample/
        os.makedirs(os.path.join(stage, "sample"), exist_ok=True)
        for f in [n + ".c" for n, _, _ in SAMPLES] + list(SAMPLE_SUPPORT):
            shutil.copyfile(os.path.join(root, "sample", f), os.path.join(stage, "sample", f))
        write(os.path.join(stage, "sample", "BUILD.txt"), sample_build_text(a.width), crlf=True)
        # bin/KLIX.env
        write(os.path.join(stage, "bin", "KLIX.env"), docs.settings_file(readme, a.version), crlf=True)
        # tool/
        write(os.path.join(stage, "tool", "README.txt"), tool_text(a.version), crlf=True)
        # simulator/
        sim_readme, sim_ini = simulator_texts(root)
        write(os.path.join(stage, "simulator", "README.txt"), sim_readme, crlf=True)
        write(os.path.join(stage, "simulator", "IBScanUltimate.ini"), sim_ini, crlf=True)
        # README.md and the papers
        write(os.path.join(stage, "README.md"),
              docs.bundle_readme(read(os.path.join(root, "docs", "bundle", "README.md.in")), readme, a.version,
                                 a.width))
        for f in PAPERS:
            shutil.copyfile(os.path.join(root, f), os.path.join(stage, f))
        subprocess.run([sys.executable, os.path.join(root, "scripts", "release", "notices.py"),
                        os.path.join(stage, "THIRD-PARTY-NOTICES.txt"), str(a.width), a.version], check=True)
        # docs/
        ddir = os.path.join(stage, "docs")
        for api, header, table in (("NTGTEN", "NTGTEN_API.h", "capture/KLIX_PD.exports"),
                                   ("KLIX", "KLIX_API.h", "sdk/KLIXu.exports")):
            headers = [read(os.path.join(root, "include", h)) for h in (header, "ibsu_vendor.h")]
            text = docs.api_reference(read(os.path.join(root, "docs", "api", f"{api}.md.in")), headers,
                                      docs.read_exports(os.path.join(root, table)), a.version)
            write(os.path.join(ddir, f"API-{api}.md"), text)
        svg = os.path.join(ddir, "capture-sequence.svg")
        mvg = os.path.join(a.build, "capture-sequence.mvg")
        size = subprocess.run([sys.executable, os.path.join(root, "scripts", "release", "diagram.py"), svg, mvg]
                              + a.fonts.split(","), check=True, capture_output=True, text=True).stdout.strip()
        subprocess.run(["convert", f"MVG:{mvg}", "-strip", "-define", "png:exclude-chunks=date,time",
                        f"PNG24:{os.path.join(ddir, 'capture-sequence.png')}"], check=True)
        if not re.fullmatch(r"\d+x\d+", size):
            raise docs.DocError(f"diagram size '{size}'")
        # VERSION
        write(os.path.join(stage, "VERSION"), a.version + "\n")
        # the symbols package's note
        write(os.path.join(a.symbols, "README.txt"), symbols_text(a.version, a.width), crlf=True)
    except docs.DocError as e:
        sys.exit(f"release: {e}")


if __name__ == "__main__":
    main()
