#!/usr/bin/env python3
"""Writes the text parts of a release bundle into a staging folder: headers,
module definitions, the sample client, the documentation (from the README,
the public headers and docs/), the sample settings files and VERSION. The PE
files, import libraries and sums are added by scripts/release.sh.

    stage.py --root SRC --build BUILD --stage DIR --width 32|64 --version V
             --fonts REGULAR,BOLD,ITALIC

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
    return f"""Building the sample client klix_sample.exe ({width}-bit bundle)

Everything needed is in this bundle: run the build line in this folder
(sample/); it uses ../include and ../lib only.

Microsoft C/C++ (a Developer Command Prompt for {msvc_arch}):

  cl /nologo /W3 /I..\\include klix_sample.c /link /LIBPATH:..\\lib KLIX_PD.lib KLIXu.lib user32.lib

mingw-w64:

  {mingw} -std=c99 -Wall -Wextra -I../include klix_sample.c -L../lib -lKLIX_PD -lKLIXu -luser32 -o klix_sample.exe

Running it: copy klix_sample.exe into ../bin, beside KLIX_PD.dll and KLIXu.dll.
KLIXu.dll loads the scanner library IBScanUltimate.dll from its own folder: on
a station that is the scanner maker's library, installed there; to try the
sample without a scanner, copy ../simulator/IBScanUltimate.dll and
../simulator/IBScanUltimate.ini into ../bin as well. Then, in ../bin:

  klix_sample.exe [output.png [settle-ms]]

It prints every call with its result and writes a 600 x 600 rolled right
thumb as output.png (default klix_sample.png). Exit status: 0 picture
written, 1 capture failed, 2 bad command line.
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
    for title in ("Settings file", "Models"):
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
        shutil.copyfile(os.path.join(root, "sample", "klix_sample.c"), os.path.join(stage, "sample", "klix_sample.c"))
        write(os.path.join(stage, "sample", "BUILD.txt"), sample_build_text(a.width), crlf=True)
        # bin/KLIX.env
        write(os.path.join(stage, "bin", "KLIX.env"), docs.settings_file(readme, a.version), crlf=True)
        # simulator/
        sim_readme, sim_ini = simulator_texts(root)
        write(os.path.join(stage, "simulator", "README.txt"), sim_readme, crlf=True)
        write(os.path.join(stage, "simulator", "IBScanUltimate.ini"), sim_ini, crlf=True)
        # docs/
        ddir = os.path.join(stage, "docs")
        write(os.path.join(ddir, "README.md"), docs.user_readme(readme, a.version, a.width))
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
    except docs.DocError as e:
        sys.exit(f"release: {e}")


if __name__ == "__main__":
    main()
