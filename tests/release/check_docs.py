#!/usr/bin/env python3
"""The integrators' README and the papers of an unpacked release bundle (run
by scripts/release-check.sh).

    check_docs.py <bundle> <width> <source root> <release build's bin folder>

  - README.md: the project README's sections for integrators as they stand
    (the settings table without the test builds' rows), no developer
    material, every link to a file of the bundle, every sample, folder and
    paper named, and a "What to ship" list that names every file of bin/;
  - LICENSE.txt and CHANGES.md as in the source tree, CHANGES.md one entry a
    version, newest first, the first this release's;
  - THIRD-PARTY-NOTICES.txt with the licence texts, naming every archive and
    object file the linker took into the bundle's PE files (their link maps
    in the release build's bin folder).

Prints what it checked and exits 1 with the list of faults.
"""
import os
import re
import sys

from bundle_util import PE_FILES, SYSTEM_DLLS, bundle_files, docs, fault, finish, read

# Words of the project's own development, not an integrator's.
DEVELOPER_WORDS = re.compile(r"scripts/|\bbash\b|\bctest\b|\bWine\b|\bissue\b|klix_capture|\bdemo\b|FAILALLOC|"
                             r"\[TEST\]|build/|release-check|\bgtest\b|GoogleTest", re.I)
PAPERS = ("LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "CHANGES.md")


def section(text, title):
    m = re.search(rf"^## {re.escape(title)}[^\n]*\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    return m.group(1) if m else None


def check_readme(bundle, width, root):
    text = read(os.path.join(bundle, "README.md"))
    readme = docs.Markdown(read(os.path.join(root, "README.md")))
    for title in docs.BUNDLE_SECTIONS:
        body = docs.bundle_section(readme, title).rstrip()
        if body not in text:
            fault(f"README.md lacks the README section '{title}' as it stands")
    if re.search(r"^\|\s*`?TEST`?\s*\|", text, re.M):
        fault("README.md lists the test builds' TEST settings")
    for n, line in enumerate(text.splitlines(), 1):
        m = DEVELOPER_WORDS.search(line)
        if m:
            fault(f"README.md:{n}: developer material ('{m.group(0)}'): {line.strip()[:80]}")
    if "{{" in text:
        fault("README.md holds an unfilled marker")
    # Links and pictures point into the bundle.
    files = set(bundle_files(bundle))
    for target in re.findall(r"\]\(([^)#\s]+)", text):
        if not re.match(r"^[a-z]+:", target) and target not in files:
            fault(f"README.md links to {target}, which the bundle lacks")
    # What it names.
    version = read(os.path.join(bundle, "VERSION")).strip()
    named = [p for p in PAPERS] + ["tool/", "simulator/", "sample/BUILD.txt", f"KLIX-{version}-win{width}-symbols.zip"]
    named += [f for f in files if f.startswith("sample/") and f.endswith(".c") and f != "sample/sample_support.c"]
    for name in named:
        if f"`{os.path.basename(name) if name.startswith('sample/klix') else name}`" not in text:
            fault(f"README.md does not name {name}")
    # What to ship: every station file, and no other file of the bundle but
    # the papers.
    ship = section(text, "What to ship")
    if ship is None:
        fault("README.md has no section 'What to ship'")
    else:
        for f in sorted(files):
            base = os.path.basename(f)
            listed = f"`{base}`" in ship.split("Not for a station")[0]
            if f.startswith("bin/") and not listed:
                fault(f"'What to ship' does not list {f}")
            # (The list names the scanner maker's IBScanUltimate.dll, whose
            # name the simulated one bears.)
            if not f.startswith("bin/") and base not in PAPERS + ("IBScanUltimate.dll",) and listed:
                fault(f"'What to ship' lists {f}, which is not for a station")
        for word in ("IBScanUltimate.dll", "companion", "tool/", "simulator/", "symbols package"):
            if word not in ship:
                fault(f"'What to ship' does not speak of {word}")
    print(f"  README.md: {len(text.splitlines())} lines, {len(docs.BUNDLE_SECTIONS)} sections of the project's "
          f"README, {len(named)} files named")


def check_papers(bundle, width, root, release_bin):
    for f in ("LICENSE.txt", "CHANGES.md"):
        if read(os.path.join(bundle, f), "rb") != read(os.path.join(root, f), "rb"):
            fault(f"{f} differs from the source tree's")
    licence = read(os.path.join(bundle, "LICENSE.txt"))
    if not re.search(r"^Copyright \(c\) \d{4} ", licence, re.M) or "Permission is hereby granted" not in licence:
        fault("LICENSE.txt is not the MIT licence with a copyright line")
    # CHANGES.md: one "## <version>" a version, newest first.
    version = read(os.path.join(bundle, "VERSION")).strip()
    entries = re.findall(r"^## (\S+)\s*$", read(os.path.join(bundle, "CHANGES.md")), re.M)
    keys = [tuple(int(x) for x in e.split(".")) if re.fullmatch(r"\d+(\.\d+){3}", e) else None for e in entries]
    if not entries or entries[0] != version:
        fault(f"CHANGES.md's newest entry is {entries[:1]}, not {version}")
    if None in keys:
        fault(f"CHANGES.md has an entry that is no version a.b.c.d: {entries}")
    elif keys != sorted(set(keys), reverse=True):
        fault(f"CHANGES.md's entries are not one a version, newest first: {entries}")
    print(f"  CHANGES.md: {len(entries)} version(s), newest {entries[0] if entries else None}")

    notices = read(os.path.join(bundle, "THIRD-PARTY-NOTICES.txt"))
    for words in ("GCC RUNTIME LIBRARY EXCEPTION", "Version 3.1, 31 March 2009", "GNU GENERAL PUBLIC LICENSE",
                  "Version 3, 29 June 2007", "winpthreads", "Permission is hereby granted, free of charge",
                  "ZPL-2.1", "Redistributions in binary form must reproduce"):
        if words not in notices:
            fault(f"THIRD-PARTY-NOTICES.txt lacks '{words}'")
    linked_from = " ".join(re.findall(r"Linked from: (.*?)(?:\r?\n   [A-Z]|\r?\n\r?\n)", notices, re.S))
    parts = set(re.findall(r"[\w+.-]+\.[ao]\b", linked_from))
    # Named as a group: the import libraries of Windows' own DLLs.
    if "import libraries of Windows' own DLLs (lib<name>.a)" in re.sub(r"\s+", " ", linked_from):
        parts |= {f"lib{dll[:-4]}.a" for dll in SYSTEM_DLLS}
    taken = set()
    for rel in PE_FILES:
        taken |= linked_files(os.path.join(release_bin, os.path.basename(rel) + ".map"))
    # The project's own archives (its objects, the tool's library, its
    # import libraries) are under LICENSE.txt.
    own = {f for f in taken if f == "objects.a" or f.startswith(("libklix", "libKLIX"))}
    missing = sorted(taken - own - parts)
    if missing:
        fault(f"THIRD-PARTY-NOTICES.txt names no notice for {missing}, which the linker took in")
    print(f"  THIRD-PARTY-NOTICES.txt: {len(taken - own)} runtime files taken by the linker, each with its notice "
          f"({', '.join(sorted(taken - own))})")


def linked_files(map_path):
    """Base names of the archives the linker took members from and of the
    object files it loaded whole, by its map."""
    if not os.path.exists(map_path):
        fault(f"no link map {map_path}")
        return set()
    text = read(map_path)
    head = text.split("\nDiscarded input sections")[0]
    taken = {os.path.basename(a) for a in re.findall(r"^(\S+\.a)\(", head, re.M)}
    taken |= {os.path.basename(o) for o in re.findall(r"^LOAD (\S+\.o)$", text, re.M)}
    if not taken:
        fault(f"{map_path} names nothing taken in")
    return taken


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    bundle, width, root, release_bin = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    check_readme(bundle, width, root)
    check_papers(bundle, width, root, release_bin)
    finish(f"README and papers of {os.path.basename(bundle)}")


if __name__ == "__main__":
    main()
