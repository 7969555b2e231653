#!/usr/bin/env python3
"""Runs the i686 GoogleTest programs of a suite with 32-bit Wine, inside the
emulated machine (started by /share/job.sh, see test32.sh).

    runner.py <suite.json> <results-dir>

suite.json: {"bin": folder of the programs, "deadline_s": overall seconds,
             "entries": [{"program", "filter", "test_timeout"}]}

For each entry the program first lists its tests (--gtest_list_tests), then
runs them in one process while its output file is watched: a test that runs
longer than its time limit is killed and counts as failed ("timeout"), a
process that ends inside a test counts that test as failed ("crashed"); the
program is then started again for the tests it did not reach. Each process's
output is kept in <results-dir>/<program>.<n>.out and results.json is
rewritten after every process, so partial results survive a machine that is
stopped from outside.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

POLL_S = 0.25
LIST_TIMEOUT_S = 120
OUTPUT_KEEP = 16000  # characters of a failed test's output kept in results.json

RUN_RE = re.compile(r"^\[ RUN      \] (\S+)")
END_RE = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?),?(?: where .*)? \((\d+) ms\)")


def uptime():
    with open("/proc/uptime") as f:
        return float(f.read().split()[0])


class Runner:
    def __init__(self, suite, out_dir):
        self.suite = suite
        self.out = out_dir
        self.bin = suite["bin"]
        self.deadline = time.monotonic() + float(suite.get("deadline_s", 600))
        self.report = {"entries": [], "finished": False, "started_uptime_s": uptime()}

    # -- bookkeeping --------------------------------------------------------
    def save(self):
        self.report["elapsed_s"] = round(uptime() - self.report["started_uptime_s"], 1)
        tmp = os.path.join(self.out, "results.json.tmp")
        with open(tmp, "w") as f:
            json.dump(self.report, f, indent=1)
        os.replace(tmp, os.path.join(self.out, "results.json"))

    def left(self):
        return self.deadline - time.monotonic()

    # -- processes ----------------------------------------------------------
    def start(self, args, out_path):
        out = open(out_path, "wb")
        p = subprocess.Popen(["wine"] + args, cwd=self.bin, stdin=subprocess.DEVNULL,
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
        processes once, with their output in a file of their own."""
        t = uptime()
        subprocess.run(["wineserver", "-p"], check=False)
        p = self.start(["cmd", "/c", "exit"], os.path.join(self.out, "wine-start.out"))
        try:
            p.wait(timeout=max(10, min(300, self.left())))
        except subprocess.TimeoutExpired:
            self.kill(p)
        self.report["wine_start_s"] = round(uptime() - t, 1)

    # -- one program --------------------------------------------------------
    def list_tests(self, exe, flt, entry):
        path = os.path.join(self.out, f"{entry['program']}.list.out")
        args = [exe, "--gtest_list_tests"] + ([f"--gtest_filter={flt}"] if flt else [])
        p = self.start(args, path)
        try:
            rc = p.wait(timeout=max(5, min(LIST_TIMEOUT_S, self.left())))
        except subprocess.TimeoutExpired:
            self.kill(p)
            rc = "timeout"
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
        return rc, names, text

    def run_entry(self, entry):
        prog = entry["program"]
        flt = entry.get("filter") or ""
        limit = float(entry.get("test_timeout") or 60)
        rec = {"program": prog, "filter": flt, "results": [], "errors": [], "runs": []}
        self.report["entries"].append(rec)
        exe = prog + ".exe"
        if self.left() <= 0:
            rec["errors"].append(f"{exe} not run: the overall time limit was reached")
            return
        if not os.path.isfile(os.path.join(self.bin, exe)):
            rec["errors"].append(f"{exe} is not in the i686 build's bin folder")
            return
        rc, names, text = self.list_tests(exe, flt, entry)
        rec["listed"] = len(names)
        if rc != 0 or not names:
            rec["errors"].append(f"listing the tests of {exe} failed (exit {rc}, {len(names)} tests):\n"
                                 + text[-OUTPUT_KEEP:])
            return
        remaining = list(names)
        n = 0
        while remaining:
            if self.left() <= 0:
                for t in remaining:
                    rec["results"].append({"name": t, "status": "not run (overall time limit)"})
                break
            n += 1
            if n == 1:
                run_filter = flt
            else:  # the tests not reached yet: by name, or all but those done
                done = [r["name"] for r in rec["results"]]
                by_name = ":".join(remaining)
                pos, _, neg = (flt or "*").partition("-")
                but_done = pos + "-" + ":".join(([neg] if neg else []) + done)
                run_filter = min(by_name, but_done, key=len)
            out_path = os.path.join(self.out, f"{prog}.{n}.out")
            rec["runs"].append(os.path.basename(out_path))
            got, problem = self.run_once(exe, run_filter, out_path, limit, set(remaining))
            if problem:
                rec["errors"].append(f"{exe}: {problem} (output {os.path.basename(out_path)}):\n"
                                     + read_tail(out_path))
            self.save()
            if not got and remaining:
                for t in remaining:
                    rec["results"].append({"name": t, "status": "not run (program ended early)"})
                break
            rec["results"].extend(got)
            done = {r["name"] for r in got}
            remaining = [t for t in remaining if t not in done]

    def run_once(self, exe, flt, out_path, limit, wanted):
        """One process over the tests of `flt`. Returns the results it saw and
        a problem outside any test (a hang, or a bad exit with no failed test),
        or None."""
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
                    return results, None if inside else "stopped by the overall time limit"
                if idle > limit:
                    if current:
                        stop(f"timeout (over {limit:g} s)")
                        return results, None
                    stop("")
                    return results, f"hung outside any test for {limit:g} s"
                time.sleep(POLL_S)
            if current:
                results.append({"name": current, "status": f"crashed (exit {p.returncode})",
                                "output": read_range(out_path, start_pos, None)})
                return results, None
            if p.returncode != 0 and not any(r["status"] == "failed" for r in results):
                return results, f"exited with status {p.returncode} outside any test"
            return results, None
        finally:
            f.close()

    def run(self):
        self.wine_start()
        self.save()
        for entry in self.suite["entries"]:
            self.run_entry(entry)
            self.save()
        self.report["finished"] = True
        self.save()
        subprocess.run(["wineserver", "-k"], check=False)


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
    local = "/tmp/klix/bin"
    shutil.copytree(suite["bin"], local)
    suite["bin"] = local
    Runner(suite, out_dir).run()


if __name__ == "__main__":
    main()
