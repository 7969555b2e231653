#!/usr/bin/env python3
"""Writes a bundle's THIRD-PARTY-NOTICES.txt: the parts of the compiler's
runtime that are linked statically into every DLL and program of the bundle,
each with the packages it came from and its licence texts, taken from the
copyright files of those packages on the building machine.

    notices.py <output file> <width 32|64> <version>

The parts each component names are the archive and object files the
linker takes them from; the release check holds them against the link maps
of the release build, so a runtime library that joins the link without a
notice stops the release check.
"""
import os
import re
import subprocess
import sys
import textwrap

DOC = "/usr/share/doc"
GPL3 = "/usr/share/common-licenses/GPL-3"

# How the notices name the import libraries of Windows' own DLLs (mingw-w64's
# lib<name>.a of <name>.dll), whichever the deliverables link.
WINDOWS_IMPORT_LIBRARIES = "the import libraries of Windows' own DLLs (lib<name>.a)"


def components(arch):
    mingw = f"mingw-w64-{arch.replace('_', '-')}-dev"
    gcc = f"gcc-mingw-w64-{arch.replace('_', '-')}-posix"
    gxx = f"g++-mingw-w64-{arch.replace('_', '-')}-posix"
    return [
        {
            "title": "GCC runtime libraries (libgcc, libstdc++)",
            "what": "The compiler's support routines, exception handling and the C++ standard library.",
            "parts": ["libgcc.a", "libgcc_eh.a", "libstdc++.a", "crtbegin.o", "crtend.o"],
            "packages": [gcc, gxx],
            "licence": ("GNU General Public License, version 3, with the GCC Runtime Library Exception, "
                        "version 3.1 (both texts below). The exception allows the combination of these "
                        "runtime libraries with independent modules to be conveyed under terms of the "
                        "modules' own choice."),
            "texts": [("GCC Runtime Library Exception", gcc_exception), ("GNU General Public License, version 3",
                                                                         gpl3)],
        },
        {
            "title": "winpthreads (POSIX threads for Windows, part of mingw-w64)",
            "what": "The thread library under the C++ standard library's threads, mutexes and clocks.",
            "parts": ["libpthread.a"],
            "packages": [mingw],
            "licence": "MIT (expat) licence, with the parts below under their own licences.",
            "texts": [("winpthreads", lambda: dep5_texts(mingw, lambda f: "winpthreads" in f and "tests" not in f))],
        },
        {
            "title": "mingw-w64 runtime",
            "what": ("The start-up code, the C runtime support libraries and the import libraries of Windows' "
                     "own DLLs."),
            "parts": ["crt2.o", "dllcrt2.o", "libmingw32.a", "libmingwex.a", "libmoldname.a", "libmsvcrt.a",
                      WINDOWS_IMPORT_LIBRARIES],
            "packages": [mingw],
            "licence": "Zope Public License 2.1, with the parts below under their own licences.",
            "texts": [("mingw-w64 runtime", lambda: dep5_texts(mingw, lambda f: f == "*" or "mingw-w64-crt/" in f))],
        },
    ]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def package_version(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True)
    if r.returncode != 0 or not r.stdout.strip():
        raise SystemExit(f"notices: package {package} is not installed")
    return r.stdout.strip()


def gcc_exception():
    """The exception's text as the compiler's package gives it."""
    lines = read(os.path.join(DOC, "gcc-mingw-w64-base", "copyright")).splitlines()
    try:
        start = lines.index("GCC RUNTIME LIBRARY EXCEPTION")
    except ValueError:
        raise SystemExit("notices: no GCC RUNTIME LIBRARY EXCEPTION in gcc-mingw-w64-base's copyright file")
    end = start + 1
    # It ends where the next file list of the copyright file begins.
    while end < len(lines) and not re.match(r"^\S.*:\s*$", lines[end]):
        end += 1
    return "\n".join(lines[start:end]).strip() + "\n"


def gpl3():
    return read(GPL3)


def dep5(package):
    """(Files paragraphs, {licence name: text}) of a machine-readable
    copyright file."""
    text = read(os.path.join(DOC, package, "copyright"))
    files, licences = [], {}
    for block in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in block.splitlines():
            m = re.match(r"^([A-Za-z-]+):\s?(.*)$", line)
            if m and not line.startswith(" "):
                key = m.group(1)
                fields[key] = [m.group(2)]
            elif key:
                fields[key].append(line[1:] if line.startswith(" ") else line)
        if "License" not in fields:
            continue
        name = fields["License"][0].strip()
        body = "\n".join("" if l == "." else l for l in fields["License"][1:]).strip()
        if "Files" in fields:
            files.append((" ".join(x.strip() for x in fields["Files"]).split(),
                          "\n".join(x.strip() for x in fields.get("Copyright", [])).strip(), name, body))
        if body and not body.startswith("On Debian systems"):
            licences.setdefault(name, body)
    return files, licences


def dep5_texts(package, wanted):
    """The copyright and licence of every file group of the package that
    `wanted` takes (by its file patterns), each licence text once."""
    files, licences = dep5(package)
    out, shown = [], set()
    for patterns, copyright, name, body in files:
        if not any(wanted(p) for p in patterns):
            continue
        out.append("\n".join(textwrap.wrap("Files: " + " ".join(patterns), 76, subsequent_indent="  ",
                                           break_on_hyphens=False, break_long_words=False))
                   + f"\nCopyright: {copyright}\nLicence: {name}\n")
        # A paragraph's own text, else the text of each licence it names.
        for part, text in ([(name, body)] if body else
                           [(n, licences.get(n, "")) for n in re.split(r"\s+(?:and|or)\s+", name)]):
            if part in shown:
                continue
            if not text or text.startswith("On Debian systems"):
                raise SystemExit(f"notices: {package} names the licence {part} without its text")
            out.append(text + "\n")
            shown.add(part)
    if not out:
        raise SystemExit(f"notices: nothing of {package}'s copyright file was taken")
    return "\n".join(out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    path, width, version = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    arch = "i686" if width == 32 else "x86_64"
    out = [f"Third-party notices of KLIX {version} ({width}-bit)", "=" * 60, "",
           "KLIXu.dll, KLIX_PD.dll, KLIX_PD_Tool.exe and the simulated IBScanUltimate.dll are",
           "linked statically: each carries parts of the following runtime libraries of the",
           "compiler that built it (mingw-w64 GCC, posix threads). Nothing else of another",
           "party is compiled into them. The project's own files are under LICENSE.txt.", ""]
    comps = components(arch)
    def para(label, text):
        return textwrap.wrap(f"{label}: {text}" if label else text, 76, initial_indent="   ",
                             subsequent_indent="   ", break_on_hyphens=False)

    for n, c in enumerate(comps, 1):
        versions = ", ".join(f"{p} {package_version(p)}" for p in c["packages"])
        out += [f"{n}. {c['title']}", ""] + para("", c["what"]) + para("Linked from", ", ".join(c["parts"])) \
            + para("Packages", versions) + para("Licence", c["licence"]) + [""]
    for n, c in enumerate(comps, 1):
        for title, text in c["texts"]:
            out += ["-" * 76, f"{n}. {title}", "-" * 76, "", text().rstrip(), ""]
    with open(path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
