#!/usr/bin/env python3
"""Seals a staged bundle: writes its SHA256SUMS (every file, sorted, in the
format of sha256sum -c) and packs it into a zip whose bytes depend only on the
files: entries sorted by path under one top folder, every time stamp the
given one (the commit's), fixed permissions and system.

    pack.py <stage folder> <zip file> <seconds since 1970 (UTC)>
"""
import hashlib
import os
import sys
import time
import zipfile


def files_of(stage):
    out = []
    for dirpath, dirnames, filenames in os.walk(stage):
        dirnames.sort()
        for name in filenames:
            full = os.path.join(dirpath, name)
            out.append(os.path.relpath(full, stage).replace(os.sep, "/"))
    return sorted(out)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    stage, zip_path, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    top = os.path.basename(os.path.normpath(stage))
    sums_path = os.path.join(stage, "SHA256SUMS")
    if os.path.exists(sums_path):
        os.remove(sums_path)
    rels = files_of(stage)
    lines = []
    for rel in rels:
        with open(os.path.join(stage, rel), "rb") as f:
            lines.append(f"{hashlib.sha256(f.read()).hexdigest()}  {rel}\n")
    with open(sums_path, "w", encoding="ascii", newline="\n") as f:
        f.writelines(lines)
    rels = sorted(rels + ["SHA256SUMS"])

    stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip cannot say anything before 1980
    dirs = set()
    for rel in rels:
        parts = rel.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:i]) + "/")
    entries = sorted([(top + "/", None)] + [(top + "/" + d, None) for d in dirs]
                     + [(top + "/" + r, r) for r in rels])
    tmp = zip_path + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, rel in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3
            if rel is None:
                info.external_attr = (0o40755 << 16) | 0x10
                z.writestr(info, b"")
                continue
            executable = rel.lower().endswith((".exe", ".dll"))
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(stage, rel), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, zip_path)


if __name__ == "__main__":
    main()
