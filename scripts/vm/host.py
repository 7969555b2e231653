#!/usr/bin/env python3
"""Host side of the 32-bit stage (see test32.sh).

    host.py suite   <gtest-programs.txt> <i686-suite.txt> <deadline_s> <bin-in-guest> <jobs> <history.json>
                    [<runner> [<launch-json>]] > suite.json
    host.py report  <results.json|missing> <summary.txt> <console.log> <qemu-status>
    host.py history <results.json> <history.json>

gtest-programs.txt (written by the build) names every GoogleTest program; all
of them run. The suite file only adjusts how, one line each:

    program [timeout=SECONDS_PER_TEST] [only=GTEST_FILTER]
    deny program Suite.Test reason...

A line that begins with "user:" or "machine:" holds only for that runner
(user-mode emulation, the default, or the emulated machine). A denied test is not run there; its reason is printed with every
report. only= keeps the program's tests that a --gtest_filter pattern
(POSITIVE[-NEGATIVE], ':'-separated, * and ?) selects; the others are
reported as left to the 64-bit run, with their number. A failed test runs a second time only when tests/retry-allowed.txt
(beside the suite file) names it, and is then reported as FLAKY if it passes. `#` starts a comment. The report prints every failed test with its
output, one line per program with its time, the times of the run's phases,
and the closing line "test32: N passed, M failed"; it writes
"<passed> <failed>" to summary.txt and exits 1 on any failure. The history
keeps each test's time in the machine, so that the next run can share
the work out evenly.
"""
import json
import os
import sys

KEYS = {"timeout", "only"}


RUNNERS = ("user", "machine")


def parse_suite(path, programs, runner="machine"):
    settings, errors = {}, []
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            where = f"{path}:{n}"
            if words[0].endswith(":"):
                if words[0][:-1] not in RUNNERS or len(words) < 2:
                    errors.append(f"{where}: '{words[0]}' is not one of " + ", ".join(r + ":" for r in RUNNERS)
                                  + " before a line")
                    continue
                if words[0][:-1] != runner:
                    continue
                words = words[1:]
            if words[0] == "deny":
                if len(words) < 4:
                    errors.append(f"{where}: 'deny program Suite.Test reason...' needs a reason")
                    continue
                prog = words[1].removesuffix(".exe")
                settings.setdefault(prog, {}).setdefault("deny", {})[words[2]] = " ".join(words[3:])
                continue
            prog = words[0].removesuffix(".exe")
            s = settings.setdefault(prog, {})
            for w in words[1:]:
                key, eq, value = w.partition("=")
                if not eq or key not in KEYS or not value:
                    errors.append(f"{where}: '{w}' is not timeout=... or only=...")
                    continue
                if key == "only":
                    s["only"] = value
                    continue
                try:
                    s["test_timeout"] = float(value)
                except ValueError:
                    errors.append(f"{where}: '{w}' is not a number of seconds")
    for prog in settings:
        if prog not in programs:
            errors.append(f"{path}: {prog} is not a GoogleTest program of the build")
    if errors:
        raise SystemExit("\n".join(errors))
    return settings


def read_retry_list(suite_path):
    """Names of tests that may run a second time: tests/retry-allowed.txt
    beside the suite file, first word of each line; none when it is absent."""
    path = os.path.join(os.path.dirname(os.path.abspath(suite_path)), "retry-allowed.txt")
    names = []
    if os.path.isfile(path):
        with open(path) as f:
            for raw in f:
                words = raw.split("#", 1)[0].split()
                if words:
                    names.append(words[0])
    return names


def read_history(path):
    """The tests' times of earlier runs; none when the file is missing or unreadable."""
    if not os.path.isfile(path):
        return {}
    try:
        with open(path) as f:
            return json.load(f)
    except ValueError:
        return {}


def cmd_suite(programs_path, suite_path, deadline, guest_bin, jobs, history_path, runner="machine", launch="[]"):
    with open(programs_path) as f:
        programs = [l.strip() for l in f if l.strip()]
    if not programs:
        raise SystemExit(f"{programs_path}: no test program listed")
    if runner not in RUNNERS:
        raise SystemExit(f"runner '{runner}' is not one of {', '.join(RUNNERS)}")
    settings = parse_suite(suite_path, programs, runner)
    history = read_history(history_path)
    entries = []
    for p in programs:
        s = settings.get(p, {})
        entries.append({"program": p, "test_timeout": s.get("test_timeout", 60), "deny": s.get("deny", {}),
                        "only": s.get("only", "")})
    extra = {"launch": json.loads(launch), "copy": False} if json.loads(launch) else {}
    json.dump({"bin": guest_bin, "deadline_s": float(deadline), "jobs": int(jobs), "programs": entries, **extra,
               "retry": read_retry_list(suite_path),
               "history": {p: history.get(p, {}) for p in programs}}, sys.stdout, indent=1)


def cmd_history(results_path, history_path):
    history = read_history(history_path)
    if os.path.isfile(results_path):
        with open(results_path) as f:
            report = json.load(f)
        for e in report.get("programs", []):
            times = history.setdefault(e["program"], {})
            for r in e["results"]:
                if "ms" in r:  # failed and timed-out tests take their time too
                    times[r["name"]] = r["ms"]
    with open(history_path + ".tmp", "w") as f:
        json.dump(history, f, indent=0, sort_keys=True)
    os.replace(history_path + ".tmp", history_path)
    return 0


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
        lines.append(f"test32: no results came back (status {qemu_status} of the machine or the root's run)")
        if os.path.isfile(console_path):
            with open(console_path, errors="replace") as f:
                lines.append(indent(f.read()[-3000:]))
    else:
        table = []
        denied = []
        for e in report["programs"]:
            p = sum(1 for r in e["results"] if r["status"] == "passed")
            s = sum(1 for r in e["results"] if r["status"] == "skipped")
            again = sum(1 for r in e["results"] if r.get("retried") and r["status"] == "passed")
            bad = [r for r in e["results"] if r["status"] not in ("passed", "skipped")]
            for r in e["results"]:
                if r.get("retried") and r["status"] == "passed":
                    lines.append(f"FLAKY (failed, then passed on its one allowed retry): {e['program']} "
                                 f"{r['name']} (first: {r['first_status']})")
            for r in bad:
                first = f" (first run: {r['first_status']})" if r.get("retried") else ""
                lines.append(f"FAILED {e['program']} {r['name']}: {r['status']}{first}")
                if r.get("output"):
                    lines.append(indent(r["output"]))
            for err in e["errors"]:
                lines.append(f"FAILED {e['program']}: " + err.splitlines()[0])
                rest = "\n".join(err.splitlines()[1:])
                if rest.strip():
                    lines.append(indent(rest[-6000:]))
            for name, why in e.get("deny", {}).items():
                denied.append(f"  not run here: {e['program']} {name}: {why}")
            if e.get("left_out"):
                denied.append(f"  not run here: {e['left_out']} test(s) of {e['program']} outside only={e['only']}"
                              " (they run on the 64-bit build)")
            proc_s = sum(r["s"] for r in e["runs"])
            test_s = sum(r.get("ms", 0) for r in e["results"]) / 1000
            table.append((proc_s, f"  {e['program']}: {p} passed, {len(bad) + len(e['errors'])} failed"
                          + (f", {s} skipped" if s else "") + (f", {again} on the second run" if again else "")
                          + f"; {len(e['runs'])} process{'es' if len(e['runs']) != 1 else ''}, "
                          f"{proc_s:.0f} s in them ({test_s:.0f} s inside tests), listing {e.get('list_s', '?')} s"))
            passed += p
            skipped += s
            failed += len(bad) + len(e["errors"])
        restarts = report.get("wine_restarts", [])
        if restarts:
            lines.append("WINE RESTARTS (Wine's loader ended by a signal before the program ran; started again):")
            lines += [f"  {r}" for r in restarts]
        else:
            lines.append("Wine restarts: none")
        if not report.get("finished"):
            failed += 1
            lines.append(f"test32: the run stopped before the suite finished (status {qemu_status})")
        elif qemu_status != "0":
            failed += 1
            lines.append(f"test32: the run did not end by itself (status {qemu_status})")
        lines.append("per program (longest first):")
        lines += [t for _, t in sorted(table, key=lambda x: -x[0])]
        lines += denied
        sc = report.get("scales", {})
        lines.append(f"  in the run: copying the programs {report.get('copy_s', '?')} s, "
                     f"Wine start {report.get('wine_start_s', '?')} s, listing {report.get('list_s', '?')} s, "
                     f"tests {report.get('tests_s', '?')} s ({report.get('units', '?')} units on "
                     f"{report.get('jobs', '?')} workers), second runs {report.get('retry_s', '?')} s; "
                     f"{report.get('elapsed_s', '?')} s in all; "
                     f"KLIX_TIME_SCALE={sc.get('KLIX_TIME_SCALE', '?')} KLIX_LOAD_SCALE={sc.get('KLIX_LOAD_SCALE', '?')}")
    print("\n".join(lines))
    with open(summary_path, "w") as f:
        f.write(f"{passed} {failed}\n")
    print(f"test32: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


def main():
    if 8 <= len(sys.argv) <= 10 and sys.argv[1] == "suite":
        cmd_suite(*sys.argv[2:])
        return 0
    if len(sys.argv) == 6 and sys.argv[1] == "report":
        return cmd_report(*sys.argv[2:])
    if len(sys.argv) == 4 and sys.argv[1] == "history":
        return cmd_history(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
