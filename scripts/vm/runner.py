#!/usr/bin/env python3
"""Runs the i686 GoogleTest programs of a suite with 32-bit Wine: inside the
emulated machine (started by /share/job.sh), or on the host with each Wine
process started in the i386 root file system (user-run.sh); see test32.sh.

    runner.py <suite.json> <results-dir>

suite.json: {"bin": folder of the programs, "deadline_s": overall seconds,
             "jobs": processes run at the same time,
             "launch": words put before every Wine command (default none: wine
                       and wineserver are run as they are, in "bin"),
             "copy": false to run the programs where they are (default: a
                     local copy in /tmp/klix/bin, as the machine's share is slow),
             "programs": [{"program", "test_timeout", "deny": {name: reason}}],
             "retry": [names of tests that may run a second time],
             "history": {program: {test: ms}} (times of the last run, may be empty)}

Every program first lists its tests (--gtest_list_tests). The tests, less the
denied ones, are cut into units: consecutive tests of one program whose
expected time (the last run's, else a guess per test) makes a unit worth a
process start. `jobs` workers take the units, longest first, and run each in
one process while watching its output: a test that runs longer than its time
limit is killed and counts as failed ("timeout"), a process that ends inside
a test counts that test as failed ("crashed"); the process is then started
again for the unit's tests it did not reach. Every test runs once; a failed
test is run once more, alone, at the end only when it is named in the retry
list (the suite's "retry", from tests/retry-allowed.txt): it then counts as
failed when it fails again, and is reported as flaky when it passes.
When Wine's own loader is killed by a signal before the program wrote
anything (none of its code ran), the process is started once more and the
report lists it under "wine_restarts"; any other early end counts.
Each process's output is kept in <results-dir>/<program>.<n>.out, and
results.json is rewritten after every process, so partial results survive a
machine that is stopped from outside.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

POLL_S = 0.25
LIST_TIMEOUT_S = 180
OUTPUT_KEEP = 16000  # characters of a failed test's output kept in results.json
GUESS_MS = 4000      # a test never timed before
UNIT_MIN_MS = 45000  # a unit is worth about this much work, unless the program is shorter
UNIT_MAX_TESTS = 120  # and names at most this many tests (its filter is a command line)

RUN_RE = re.compile(r"^\[ RUN      \] (\S+)")
END_RE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?),?(?: where .*)? \((\d+) ms\)")


def gtest_selects(pattern, name):
    """True when --gtest_filter=pattern would run the test `name`."""
    from fnmatch import fnmatchcase
    positive, _, negative = pattern.partition("-")
    pos = [p for p in positive.split(":") if p] or ["*"]
    neg = [p for p in negative.split(":") if p]
    return any(fnmatchcase(name, p) for p in pos) and not any(fnmatchcase(name, p) for p in neg)


def loader_died(rc, out_path):
    """True when the process was killed by a signal (directly, or as its
    shell wrapper reports it) before it wrote a byte."""
    return (isinstance(rc, int) and (rc < 0 or rc > 128) and os.path.isfile(out_path)
            and os.path.getsize(out_path) == 0)


def uptime():
    with open("/proc/uptime") as f:
        return float(f.read().split()[0])


class Runner:
    def __init__(self, suite, out_dir):
        self.suite = suite
        self.out = out_dir
        self.bin = suite["bin"]
        self.launch = list(suite.get("launch") or [])
        self.jobs = max(1, int(suite.get("jobs", 1)))
        self.history = suite.get("history") or {}
        self.deadline = time.monotonic() + float(suite.get("deadline_s", 600))
        self.lock = threading.Lock()
        self.procs = {}  # program -> number of processes started
        self.report = {"programs": [], "finished": False, "started_uptime_s": uptime(), "jobs": self.jobs,
                       "scales": {k: os.environ.get(k, "1") for k in ("KLIX_TIME_SCALE", "KLIX_LOAD_SCALE")}}

    # -- bookkeeping --------------------------------------------------------
    def save(self):
        with self.lock:
            self.report["elapsed_s"] = round(uptime() - self.report["started_uptime_s"], 1)
            tmp = os.path.join(self.out, "results.json.tmp")
            with open(tmp, "w") as f:
                json.dump(self.report, f, indent=1)
            os.replace(tmp, os.path.join(self.out, "results.json"))

    def left(self):
        return self.deadline - time.monotonic()

    def out_path(self, prog, tag=""):
        with self.lock:
            n = self.procs.get(prog, 0) + 1
            self.procs[prog] = n
        return os.path.join(self.out, f"{prog}.{n}{tag}.out")

    def note_restart(self, what, rc):
        with self.lock:
            self.report.setdefault("wine_restarts", []).append(
                f"{what}: Wine ended by signal {-rc if rc < 0 else rc - 128} before the program wrote "
                "anything; started again")

    # -- processes ----------------------------------------------------------
    def start(self, args, out_path):
        out = open(out_path, "wb")
        p = subprocess.Popen(self.launch + ["wine"] + args, cwd=None if self.launch else self.bin,
                             stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        out.close()
        return p

    @staticmethod
    def kill(p):
        # The program and any child it started share its process group.
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()

    def wine_start(self):
        """Starts the persistent wineserver and Wine's own background
        processes (and the COM service, which the image encoder's first use
        would start) once, with their output in a file of their own."""
        t = uptime()
        subprocess.run(self.launch + ["wineserver", "-p"], check=False)
        for n, args in enumerate((["cmd", "/c", "exit"], ["net", "start", "rpcss"])):
            p = self.start(args, os.path.join(self.out, f"wine-start.{n}.out"))
            try:
                p.wait(timeout=max(10, min(300, self.left())))
            except subprocess.TimeoutExpired:
                self.kill(p)
        self.report["wine_start_s"] = round(uptime() - t, 1)

    # -- listing ------------------------------------------------------------
    def list_tests(self, rec):
        prog = rec["program"]
        exe = prog + ".exe"
        t = time.monotonic()
        if not os.path.isfile(os.path.join(self.bin, exe)):
            rec["errors"].append(f"{exe} is not in the i686 build's bin folder")
            return []
        path = os.path.join(self.out, f"{prog}.list.out")
        for attempt in (1, 2):
            p = self.start([exe, "--gtest_list_tests"], path)
            try:
                rc = p.wait(timeout=max(5, min(LIST_TIMEOUT_S, self.left())))
            except subprocess.TimeoutExpired:
                self.kill(p)
                rc = "timeout"
            if attempt == 1 and loader_died(rc, path):
                self.note_restart(f"{exe} --gtest_list_tests", rc)
                continue
            break
        rec["list_s"] = round(time.monotonic() - t, 1)
        names, suite = [], None
        with open(path, errors="replace") as f:
            text = f.read()
        for line in text.splitlines():
            if not line.strip() or line.startswith("wine") or line.startswith("Note:"):
                continue
            head = line.split("#")[0].rstrip()
            if not line.startswith(" "):
                suite = head if head.endswith(".") and " " not in head else None
            elif suite and line.startswith("  ") and not line.startswith("   "):
                if "DISABLED_" not in suite + head:
                    names.append(suite + head.strip())
        if rc != 0 or not names:
            rec["errors"].append(f"listing the tests of {exe} failed (exit {rc}, {len(names)} tests):\n"
                                 + text[-OUTPUT_KEEP:])
            return []
        return names

    # -- units --------------------------------------------------------------
    def make_units(self, rec, names):
        """Consecutive tests of one program, each unit worth a process."""
        times = self.history.get(rec["program"], {})
        known = [ms for ms in times.values() if ms > 0]
        guess = sum(known) / len(known) if known else GUESS_MS
        cost = {n: float(times.get(n, guess)) for n in names}
        total = sum(cost.values())
        # Large programs are shared among the workers: at least a few units
        # per worker, but never units shorter than a process start is worth.
        target = max(UNIT_MIN_MS, total / (3 * self.jobs))
        units, cur, cur_ms = [], [], 0.0
        for n in names:
            cur.append(n)
            cur_ms += cost[n]
            if cur_ms >= target or len(cur) >= UNIT_MAX_TESTS:
                units.append((cur, cur_ms))
                cur, cur_ms = [], 0.0
        if cur:
            units.append((cur, cur_ms))
        whole = len(units) == 1
        return [{"rec": rec, "names": u, "ms": ms, "whole": whole} for u, ms in units]

    # -- one unit -----------------------------------------------------------
    def run_unit(self, unit, retry=False):
        rec = unit["rec"]
        prog = rec["program"]
        exe = prog + ".exe"
        limit = float(rec.get("test_timeout") or 60)
        deny = list(rec.get("deny", {}))
        remaining = list(unit["names"])
        first = True
        restarted = False
        results = []
        while remaining:
            if self.left() <= 0:
                results += [{"name": t, "status": "not run (overall time limit)"} for t in remaining]
                break
            if first and unit["whole"] and not retry and not rec.get("only"):
                run_filter = ("-" + ":".join(deny)) if deny else ""
            else:
                run_filter = ":".join(remaining)
            first = False
            out_path = self.out_path(prog, ".retry" if retry else "")
            t = time.monotonic()
            got, problem, rc = self.run_once(exe, run_filter, out_path, limit, set(remaining))
            if not got and not restarted and loader_died(rc, out_path):
                restarted = True
                self.note_restart(f"{exe} --gtest_filter={run_filter}", rc)
                continue
            with self.lock:
                rec["runs"].append({"out": os.path.basename(out_path), "s": round(time.monotonic() - t, 1),
                                    "tests": len(got)})
                if problem:
                    rec["errors"].append(f"{exe}: {problem} (output {os.path.basename(out_path)}):\n"
                                         + read_tail(out_path))
            if not got:
                results += [{"name": t, "status": "not run (program ended early)"} for t in remaining]
                break
            results += got
            done = {r["name"] for r in got}
            remaining = [t for t in remaining if t not in done]
        return results

    def run_once(self, exe, flt, out_path, limit, wanted):
        """One process over the tests of `flt`. Returns the results it saw, a
        problem outside any test (a hang, or a bad exit with no failed test)
        or None, and the process's exit status (None when it was stopped)."""
        args = [exe, "--gtest_color=no"] + ([f"--gtest_filter={flt}"] if flt else [])
        p = self.start(args, out_path)
        results = []
        current, start_pos = None, 0
        last_progress = time.monotonic()  # start of the process, of a test, or end of a test
        pos, pending = 0, ""
        f = open(out_path, "rb")

        def consume(final):
            nonlocal pos, pending, current, start_pos, last_progress
            chunk = f.read()
            if not chunk and not final:
                return
            text = pending + chunk.decode("utf-8", "replace")
            lines = text.split("\n")
            pending = "" if final else lines.pop()
            for line in lines:
                line_start = pos
                pos += len(line.encode("utf-8", "replace")) + 1
                line = line.rstrip("\r")
                m = RUN_RE.match(line)
                if m and m.group(1) in wanted:
                    current, start_pos, last_progress = m.group(1), line_start, time.monotonic()
                    continue
                m = END_RE.match(line)
                if m and current and m.group(2) == current:
                    status = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[m.group(1)]
                    r = {"name": current, "status": status, "ms": int(m.group(3))}
                    if status == "failed":
                        r["output"] = read_range(out_path, start_pos, pos)
                    results.append(r)
                    current, last_progress = None, time.monotonic()

        def stop(status):
            self.kill(p)
            consume(True)
            if current:
                results.append({"name": current, "status": status,
                                "ms": int((time.monotonic() - last_progress) * 1000),
                                "output": read_range(out_path, start_pos, None)})

        try:
            while True:
                finished = p.poll() is not None
                consume(finished)
                if finished:
                    break
                idle = time.monotonic() - last_progress
                if self.left() <= 0:
                    inside = current is not None
                    stop("timeout (overall time limit)")
                    return results, (None if inside else "stopped by the overall time limit"), None
                if idle > limit:
                    if current:
                        stop(f"timeout (over {limit:g} s)")
                        return results, None, None
                    stop("")
                    return results, f"hung outside any test for {limit:g} s", None
                time.sleep(POLL_S)
            if current:
                results.append({"name": current, "status": f"crashed (exit {p.returncode})",
                                "output": read_range(out_path, start_pos, None)})
                return results, None, p.returncode
            if p.returncode != 0 and not any(r["status"] == "failed" for r in results):
                return results, f"exited with status {p.returncode} outside any test", p.returncode
            return results, None, p.returncode
        finally:
            f.close()

    # -- the whole suite ----------------------------------------------------
    def parallel(self, items, work):
        """Runs work(item) for every item on `jobs` threads, in list order."""
        queue = list(items)

        def worker():
            while True:
                with self.lock:
                    if not queue:
                        return
                    item = queue.pop(0)
                work(item)

        threads = [threading.Thread(target=worker) for _ in range(min(self.jobs, len(queue)) or 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    def run(self):
        self.wine_start()
        recs = []
        for e in self.suite["programs"]:
            recs.append({"program": e["program"], "test_timeout": e.get("test_timeout", 60),
                         "deny": e.get("deny", {}), "only": e.get("only", ""), "left_out": 0,
                         "listed": 0, "results": [], "errors": [], "runs": []})
        self.report["programs"] = recs
        self.save()

        t = uptime()
        listed = {}

        def list_one(rec):
            names = self.list_tests(rec)
            rec["listed"] = len(names)
            for d in rec["deny"]:
                if d not in names:
                    rec["errors"].append(f"denied test {d} is not a test of {rec['program']}.exe")
            kept = [n for n in names if n not in rec["deny"]]
            if rec["only"]:
                chosen = [n for n in kept if gtest_selects(rec["only"], n)]
                rec["left_out"] = len(kept) - len(chosen)
                if not chosen:
                    rec["errors"].append(f"only={rec['only']} selects no test of {rec['program']}.exe")
                kept = chosen
            listed[rec["program"]] = kept

        self.parallel(recs, list_one)
        self.report["list_s"] = round(uptime() - t, 1)
        self.save()

        units = []
        for rec in recs:
            units += self.make_units(rec, listed.get(rec["program"], []))
        units.sort(key=lambda u: -u["ms"])
        self.report["units"] = len(units)
        t = uptime()

        def run_one(unit):
            results = self.run_unit(unit)
            with self.lock:
                unit["rec"]["results"] += results
            self.save()

        self.parallel(units, run_one)
        self.report["tests_s"] = round(uptime() - t, 1)

        # A failed test named in the retry list is run once more, alone; it
        # fails only if it fails again, and is reported as flaky otherwise.
        t = uptime()
        allowed = set(self.suite.get("retry", []))
        retries = []
        for rec in recs:
            for r in rec["results"]:
                if (r["status"] not in ("passed", "skipped") and not r["status"].startswith("not run")
                        and r["name"] in allowed):
                    retries.append((rec, r))
        for rec, first in retries:
            if self.left() <= 0:
                break
            again = self.run_unit({"rec": rec, "names": [first["name"]], "ms": 0, "whole": False}, retry=True)
            second = again[0] if again else {"status": "not run"}
            first["first_status"] = first["status"]
            first["status"] = second["status"]
            first["retried"] = True
            if second["status"] == "passed":
                first["ms"] = second.get("ms", first.get("ms"))
            elif second.get("output"):
                first["output"] = second["output"]
            self.save()
        self.report["retry_s"] = round(uptime() - t, 1)
        self.report["finished"] = True
        self.save()
        subprocess.run(self.launch + ["wineserver", "-k"], check=False)


def read_range(path, start, end):
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read() if end is None else f.read(max(0, end - start))
    text = data.decode("utf-8", "replace")
    return text if len(text) <= OUTPUT_KEEP else "...\n" + text[-OUTPUT_KEEP:]


def read_tail(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")[-OUTPUT_KEEP:]


def main():
    suite_path, out_dir = sys.argv[1], sys.argv[2]
    with open(suite_path) as f:
        suite = json.load(f)
    os.makedirs(out_dir, exist_ok=True)
    # Local copies: Wine maps the programs, and the scenarios copy them around.
    t = uptime()
    if suite.get("copy", True):
        local = "/tmp/klix/bin"
        shutil.copytree(suite["bin"], local)
        suite["bin"] = local
    runner = Runner(suite, out_dir)
    runner.report["copy_s"] = round(uptime() - t, 1)
    runner.run()


if __name__ == "__main__":
    main()
