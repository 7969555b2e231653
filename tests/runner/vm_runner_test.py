#!/usr/bin/env python3
"""The 32-bit stage's runner (scripts/vm/runner.py) with a stand-in `wine`
that follows a plan, one step a start, for the listing and for the runs:
  ok      lists or runs the tests as a GoogleTest program does
  signal  killed by SIGSEGV before writing (the loader died)
  wrapped the same, reported by a shell wrapper as status 139
  status  ends with status 3 without writing (a program that failed)
  late    starts the first test, then is killed by SIGSEGV
Only a start that ended by a signal before writing anything is made again,
once per listing or unit, and each one is in the report's wine_restarts.
With a launch prefix (the user-mode runner's chroot), every Wine command,
wineserver's too, goes through it, and nothing else starts Wine.

    vm_runner_test.py <runner.py>
"""
import importlib.util
import os
import shutil
import stat
import sys
import tempfile

FAKE_WINE = r'''#!/bin/sh
# Wine's own start-up commands (cmd, net) just end.
case "$1" in *.exe) ;; *) exit 0 ;; esac
if [ "$2" = "--gtest_list_tests" ]; then kind=list; else kind=run; fi
n=$(cat "$FAKE_DIR/$kind.starts" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" >"$FAKE_DIR/$kind.starts"
eval "plan=\$FAKE_$kind"
step=$(echo "$plan" | cut -d, -f"$n")
filter=""
for a in "$@"; do case "$a" in --gtest_filter=*) filter=${a#--gtest_filter=} ;; esac; done
tests="Suite.A Suite.B"
[ -n "$filter" ] && tests=$(echo "$filter" | tr ':' ' ')
case "$step" in
  signal) kill -SEGV $$ ;;
  wrapped) exec 2>/dev/null; sh -c 'kill -SEGV $$'; exit $? ;;
  status) exit 3 ;;
esac
if [ "$kind" = list ]; then printf 'Suite.\n  A\n  B\n'; exit 0; fi
for t in $tests; do
  echo "[ RUN      ] $t"
  [ "$step" = late ] && kill -SEGV $$
  echo "[       OK ] $t (1 ms)"
done
exit 0
'''


def load_runner(path):
    found = importlib.util.spec_from_file_location("vm_runner", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


LAUNCHER = r'''#!/bin/sh
# Stands in for "chroot <root> env --chdir=...": notes the command, runs it.
echo "$*" >>"$FAKE_DIR/launched"
exec "$@"
'''


def run_case(runner_mod, work, list_plan, run_plan, launch=None):
    fake = os.path.join(work, "fake")
    out = os.path.join(work, "out")
    binary = os.path.join(work, "bin")
    for d in (fake, out, binary):
        os.makedirs(d, exist_ok=True)
    for f in os.listdir(fake):
        if f.endswith(".starts"):
            os.remove(os.path.join(fake, f))
    open(os.path.join(binary, "prog.exe"), "w").close()
    os.environ["FAKE_DIR"] = fake
    os.environ["FAKE_list"] = list_plan
    os.environ["FAKE_run"] = run_plan
    suite = {"bin": binary, "deadline_s": 60, "jobs": 1,
             "programs": [{"program": "prog", "test_timeout": 20, "deny": {}}], "retry": [], "history": {}}
    if launch:
        suite["launch"] = launch
    out_case = tempfile.mkdtemp(dir=out)
    r = runner_mod.Runner(suite, out_case)
    r.run()
    statuses = {x["name"]: x["status"] for x in r.report["programs"][0]["results"]}
    restarts = r.report.get("wine_restarts", [])

    def starts(kind):
        path = os.path.join(fake, kind + ".starts")
        return int(open(path).read()) if os.path.exists(path) else 0
    return statuses, restarts, starts("list"), starts("run")


def main():
    runner_mod = load_runner(sys.argv[1])
    work = tempfile.mkdtemp()
    tools = os.path.join(work, "tools")
    os.makedirs(tools)
    for name, text in (("wine", FAKE_WINE), ("wineserver", "#!/bin/sh\nexit 0\n")):
        path = os.path.join(tools, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    os.environ["PATH"] = tools + os.pathsep + os.environ["PATH"]
    # The runner ends with "wineserver -k": it must be the stand-in's, never
    # the wineserver of the tests running beside this one.
    if shutil.which("wineserver") != os.path.join(tools, "wineserver") or \
            shutil.which("wine") != os.path.join(tools, "wine"):
        print("FAIL the stand-in wine and wineserver are not the ones found on PATH")
        return 1
    passed = {"Suite.A": "passed", "Suite.B": "passed"}
    ended = "not run (program ended early)"
    # list plan, run plan, statuses, restart lines, listing starts, run starts
    cases = [
        ("ok", "ok", passed, 0, 1, 1),
        ("signal,ok", "ok", passed, 1, 2, 1),
        ("ok", "signal,ok", passed, 1, 1, 2),
        ("ok", "wrapped,ok", passed, 1, 1, 2),
        ("ok", "signal,signal,ok", {"Suite.A": ended, "Suite.B": ended}, 1, 1, 2),
        ("ok", "status,ok", {"Suite.A": ended, "Suite.B": ended}, 0, 1, 1),
        ("ok", "late,ok", {"Suite.A": "crashed (exit -11)", "Suite.B": "passed"}, 0, 1, 2),
        ("status,ok", "ok", {}, 0, 1, 0),
    ]
    failures = 0
    for list_plan, run_plan, want, want_restarts, want_lists, want_runs in cases:
        statuses, restarts, lists, runs = run_case(runner_mod, work, list_plan, run_plan)
        got = (statuses, len(restarts), lists, runs)
        expected = (want, want_restarts, want_lists, want_runs)
        ok = got == expected and all("Wine ended by signal 11 before" in x and "started again" in x for x in restarts)
        print(f"{'ok  ' if ok else 'FAIL'} list {list_plan}, run {run_plan}: {got}" + ("" if ok else f", want {expected}"))
        failures += not ok
    # The launch prefix: the listing, the run and wineserver's start and stop.
    launcher = os.path.join(tools, "launcher")
    with open(launcher, "w") as f:
        f.write(LAUNCHER)
    os.chmod(launcher, os.stat(launcher).st_mode | stat.S_IXUSR)
    log = os.path.join(work, "fake", "launched")
    if os.path.exists(log):
        os.remove(log)
    statuses, restarts, lists, runs = run_case(runner_mod, work, "ok", "ok", [launcher])
    launched = []
    if os.path.exists(log):
        with open(log) as f:
            launched = [l.split()[0] + " " + (l.split() + [""])[1] for l in f.read().splitlines()]
    want = ["wineserver -p", "wine cmd", "wine net", "wine prog.exe", "wine prog.exe", "wineserver -k"]
    ok = statuses == passed and lists == 1 and runs == 1 and launched == want
    print(f"{'ok  ' if ok else 'FAIL'} launch prefix: {statuses}, {launched}" + ("" if ok else f", want {want}"))
    failures += not ok
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
