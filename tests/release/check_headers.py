#!/usr/bin/env python3
"""The public headers of a release bundle as clients compile them (run by
scripts/release-check.sh).

    check_headers.py <bundle include folder>

  - alone, as C89, C99, C11, C++98, C++11 and C++17 with mingw gcc and clang
    on both widths (-Wall -Wextra -pedantic, no warning), and in Microsoft
    mode (clang) as C and C++ with no Windows header on the include path;
  - what they include: nothing but each other and the C library's
    <stddef.h> and <stdint.h>;
  - the client of header_client.c / .cpp: the headers, then <winsock2.h>,
    <ws2tcpip.h> and <windows.h>, std::min and std::max, the Windows types
    taken for the headers' own (no warning);
  - no construct that only gcc-compatible compilers take.

Prints the count of compilations and each failure; exits 1 on any.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHIM = os.path.join(HERE, "msvc")
HEADERS = ("NTGTEN_API.h", "KLIX_API.h", "ibsu_vendor.h")
ARCHES = ("i686", "x86_64")
WARN = ["-Wall", "-Wextra", "-pedantic"]
# What the C library's <stddef.h> and <stdint.h> pull in with each toolchain.
C_LIBRARY = re.compile(r"^(stddef\.h|stdint\.h|__stddef_max_align_t\.h|crtdefs\.h|corecrt\.h|vadefs\.h|_mingw.*\.h)$")
MINGW_ONLY = re.compile(r"__attribute__|__MINGW|__GNUC__|__builtin_|_mingw\.h|__int128|__extension__|typeof|"
                        r"#include_next")


def mingw_cxx_include(arch):
    """The C++ library's folders of mingw g++, for clang (which does not find
    them by itself)."""
    out = subprocess.run([f"{arch}-w64-mingw32-g++", "-x", "c++", "-E", "-v", "-"], input="", capture_output=True,
                         text=True).stderr
    folders = []
    inside = False
    for line in out.splitlines():
        if line.startswith("#include <...>"):
            inside = True
        elif line.startswith("End of search list"):
            inside = False
        elif inside and "/c++" in line:
            folders += ["-isystem", line.strip()]
    return folders


def jobs(inc, work):
    """(name, command) of every compilation."""
    alone = os.path.join(work, "headers.c")
    with open(alone, "w") as f:
        f.write("".join(f'#include "{h}"\n' for h in HEADERS) + "int klix_header_check;\n")
    client_c = os.path.join(HERE, "header_client.c")
    client_cpp = os.path.join(HERE, "header_client.cpp")
    out = []
    for arch in ARCHES:
        cxx = mingw_cxx_include(arch)
        for std in ("c89", "c99", "c11", "c++98", "c++11", "c++17"):
            lang = "c++" if std.startswith("c++") else "c"
            gcc = f"{arch}-w64-mingw32-{'g++' if lang == 'c++' else 'gcc'}"
            for cc in ([gcc], ["clang", f"--target={arch}-w64-mingw32"]):
                out.append((f"{cc[-1]} -std={std}",
                            cc + ["-x", lang, f"-std={std}"] + WARN + ["-fsyntax-only", "-I", inc, alone]))
        # Microsoft mode: no Windows header on the include path at all.
        for std in ("c89", "c99", "c++98", "c++14"):
            lang = "c++" if std.startswith("c++") else "c"
            out.append((f"clang {arch}-pc-windows-msvc -std={std}",
                        ["clang", f"--target={arch}-pc-windows-msvc", "-fms-extensions", "-x", lang, f"-std={std}"]
                        + WARN + ["-fsyntax-only", "-I", inc, alone]))
        # The client, with the toolchain's own Windows and C++ headers.
        for cc, cxxflags in (([f"{arch}-w64-mingw32-gcc"], []), (["clang", f"--target={arch}-w64-mingw32"], cxx)):
            out.append((f"client.c {cc[-1]} -std=c99",
                        cc + ["-x", "c", "-std=c99"] + WARN + ["-Werror", "-fsyntax-only", "-I", inc, client_c]))
            cpp = [f"{arch}-w64-mingw32-g++"] if cc[0] != "clang" else cc
            out.append((f"client.cpp {cpp[-1]} -std=c++17",
                        cpp + cxxflags + ["-x", "c++", "-std=c++17", "-DKLIX_CLIENT_NEEDS_STL"] + WARN
                        + ["-Werror", "-fsyntax-only", "-I", inc, client_cpp]))
        # The client in Microsoft mode over the stand-in of the SDK's headers.
        ms = ["clang", f"--target={arch}-pc-windows-msvc", "-fms-extensions"] + WARN + [
            "-Werror", "-Wno-microsoft-cast", "-fsyntax-only", "-I", SHIM, "-I", inc]
        out.append((f"client.c clang {arch}-pc-windows-msvc", ms + ["-x", "c", "-std=c99", client_c]))
        out.append((f"client.cpp clang {arch}-pc-windows-msvc", ms + ["-x", "c++", "-std=c++14", client_cpp]))
    return out


def included_files(arch, inc, work):
    """Base names of what the headers include (gcc's dependency list)."""
    r = subprocess.run([f"{arch}-w64-mingw32-gcc", "-M", "-I", inc, os.path.join(work, "headers.c")],
                       capture_output=True, text=True)
    names = r.stdout.replace("\\\n", " ").split()[1:]
    return r.returncode, sorted({os.path.basename(n) for n in names if not n.endswith("headers.c")})


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    inc = os.path.abspath(sys.argv[1])
    bad = []
    with tempfile.TemporaryDirectory() as work:
        todo = jobs(inc, work)

        def run(job):
            name, cmd = job
            r = subprocess.run(cmd, capture_output=True, text=True)
            return name, r.returncode, (r.stdout + r.stderr).strip()

        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for name, rc, output in pool.map(run, todo):
                if rc != 0 or output:
                    bad.append(f"{name}:\n{output}")
        for arch in ARCHES:
            rc, names = included_files(arch, inc, work)
            others = [n for n in names if n not in HEADERS and not C_LIBRARY.match(n)]
            print(f"{arch}: the headers include {' '.join(names)}")
            if rc != 0 or others:
                bad.append(f"{arch}: the public headers include more than the C library's stddef.h and stdint.h: "
                           f"{others}")
    for h in HEADERS:
        with open(os.path.join(inc, h), encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                if MINGW_ONLY.search(line):
                    bad.append(f"{h}:{n}: a construct only gcc-compatible compilers take: {line.strip()}")
    for b in bad:
        print(b)
    print(f"{len(todo)} compilations and {2 * len(ARCHES)} include checks; {len(bad)} fault(s)")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
