#!/usr/bin/env python3
"""Host side of the 32-bit stage (see test32.sh).

    host.py suite  <i686-suite.txt> <deadline_s> <bin-in-guest>  > suite.json
    host.py report <results.json|missing> <summary.txt> <console.log> <qemu-status>

The suite file lists one GoogleTest program of the i686 build per line:

    program [filter=GTEST_FILTER] [timeout=SECONDS_PER_TEST]

`#` starts a comment. The report prints every failed test with its output,
one line per program, and the closing line "test32: N passed, M failed";
it writes "<passed> <failed>" to summary.txt and exits 1 on any failure.
"""
import json
import os
import sys

KEYS = {"filter", "timeout"}


def parse_suite(path):
    entries = []
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            e = {"program": words[0].removesuffix(".exe"), "filter": "", "test_timeout": 60}
            for w in words[1:]:
                key, eq, value = w.partition("=")
                if not eq or key not in KEYS or not value:
                    raise SystemExit(f"{path}:{n}: '{w}' is neither filter=... nor timeout=...")
                if key == "filter":
                    e["filter"] = value
                else:
                    e["test_timeout"] = float(value)
            entries.append(e)
    if not entries:
        raise SystemExit(f"{path}: no test program listed")
    return entries


def cmd_suite(path, deadline, guest_bin):
    json.dump({"bin": guest_bin, "deadline_s": float(deadline), "entries": parse_suite(path)},
              sys.stdout, indent=1)


def indent(text, prefix="    | "):
    return "\n".join(prefix + l for l in text.rstrip().splitlines())


def cmd_report(results_path, summary_path, console_path, qemu_status):
    passed = failed = skipped = 0
    lines = []
    report = None
    if os.path.isfile(results_path):
        with open(results_path) as f:
            report = json.load(f)
    if report is None:
        failed += 1
        lines.append(f"test32: no results came back from the machine (qemu status {qemu_status})")
        if os.path.isfile(console_path):
            with open(console_path, errors="replace") as f:
                lines.append(indent(f.read()[-3000:]))
    else:
        for e in report["entries"]:
            p = sum(1 for r in e["results"] if r["status"] == "passed")
            s = sum(1 for r in e["results"] if r["status"] == "skipped")
            bad = [r for r in e["results"] if r["status"] not in ("passed", "skipped")]
            flt = f" [{e['filter']}]" if e["filter"] else ""
            for r in bad:
                lines.append(f"FAILED {e['program']}{flt} {r['name']}: {r['status']}")
                if r.get("output"):
                    lines.append(indent(r["output"]))
            for err in e["errors"]:
                lines.append(f"FAILED {e['program']}{flt}: " + err.splitlines()[0])
                rest = "\n".join(err.splitlines()[1:])
                if rest.strip():
                    lines.append(indent(rest[-6000:]))
            lines.append(f"  {e['program']}{flt}: {p} passed, {len(bad) + len(e['errors'])} failed"
                         + (f", {s} skipped" if s else "")
                         + f" ({len(e['runs'])} process{'es' if len(e['runs']) != 1 else ''})")
            passed += p
            skipped += s
            failed += len(bad) + len(e["errors"])
        if not report.get("finished"):
            failed += 1
            lines.append(f"test32: the machine stopped before the suite finished (qemu status {qemu_status})")
        elif qemu_status != "0":
            failed += 1
            lines.append(f"test32: the machine did not power off by itself (qemu status {qemu_status})")
        lines.append(f"  Wine start {report.get('wine_start_s', '?')} s, "
                     f"tests {report.get('elapsed_s', '?')} s in the machine")
    print("\n".join(lines))
    with open(summary_path, "w") as f:
        f.write(f"{passed} {failed}\n")
    print(f"test32: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "suite":
        cmd_suite(*sys.argv[2:])
        return 0
    if len(sys.argv) == 6 and sys.argv[1] == "report":
        return cmd_report(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
