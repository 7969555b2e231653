#!/usr/bin/env python3
"""The 32-bit stage's suite file (scripts/vm/host.py): a line that begins
with "user:" or "machine:" holds for that runner only, other lines for both;
any other word with a colon is refused with its line number.

    suite_test.py <host.py>
"""
import json
import os
import subprocess
import sys
import tempfile

SUITE = """# comment
prog timeout=90
machine: prog only=A.*
machine: deny other Suite.Slow too long in the machine
user: deny other Suite.Debugger cannot run there
user: other timeout=30
"""


def main():
    host = sys.argv[1]
    work = tempfile.mkdtemp()
    programs = os.path.join(work, "gtest-programs.txt")
    suite = os.path.join(work, "i686-suite.txt")
    with open(programs, "w") as f:
        f.write("prog\nother\n")
    with open(suite, "w") as f:
        f.write(SUITE)
    failures = 0

    def entries(runner, launch="[]"):
        out = subprocess.run([sys.executable, host, "suite", programs, suite, "100", "/bin", "2",
                              os.path.join(work, "none.json"), runner, launch],
                             capture_output=True, text=True)
        if out.returncode != 0:
            return out.returncode, out.stderr
        data = json.loads(out.stdout)
        return data, {e["program"]: (e["test_timeout"], e["only"], sorted(e["deny"])) for e in data["programs"]}

    cases = [
        ("machine", {"prog": (90.0, "A.*", []), "other": (60, "", ["Suite.Slow"])}),
        ("user", {"prog": (90.0, "", []), "other": (30.0, "", ["Suite.Debugger"])}),
    ]
    for runner, want in cases:
        data, got = entries(runner)
        ok = got == want
        print(f"{'ok  ' if ok else 'FAIL'} {runner}: {got}" + ("" if ok else f", want {want}"))
        failures += not ok
    # The user runner's launch prefix goes into the suite, and the programs
    # are not copied.
    data, _ = entries("user", '["chroot", "/r"]')
    ok = isinstance(data, dict) and data.get("launch") == ["chroot", "/r"] and data.get("copy") is False
    print(f"{'ok  ' if ok else 'FAIL'} launch prefix in the suite: {data.get('launch') if isinstance(data, dict) else data}")
    failures += not ok
    with open(suite, "a") as f:
        f.write("vm: prog timeout=5\n")
    rc, err = entries("user")
    ok = rc != 0 and "i686-suite.txt:7" in err and "'vm:'" in err
    print(f"{'ok  ' if ok else 'FAIL'} an unknown runner word is refused: {err.strip()}")
    failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
