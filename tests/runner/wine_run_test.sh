#!/bin/sh
# scripts/wine-run.sh with a stand-in loader that follows a plan, one step a
# start: "ok" (writes and ends with 0), "fail" (writes and ends with 1),
# "crash" (writes nothing and ends with status 5, as a crashed Windows
# program does), "giveup" (writes nothing and ends with 1 at once, as Wine's
# loader does when it cannot start a program), "slow1" (writes nothing and
# ends with 1 after 1.5 s), "signal" (killed by SIGSEGV before writing), "late"
# (writes, then killed by SIGSEGV), "hang" (never ends: the runner is
# stopped as ctest stops a test at its time limit).
# Only a loader killed, or giving up at once, before writing anything is
# started again, once, and
# every start again is listed in KLIX_WINE_RESTARTS.
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/loader" <<'LOADER'
#!/bin/sh
n=$(cat "$FAKE_DIR/starts" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" >"$FAKE_DIR/starts"
step=$(echo "$FAKE_PLAN" | cut -d, -f"$n")
case "$step" in
  ok) echo "program ran: $*"; exit 0 ;;
  fail) echo "program failed"; exit 1 ;;
  crash) exit 5 ;;
  giveup) exit 1 ;;
  slow1) sleep 1.5; exit 1 ;;
  signal) kill -SEGV $$ ;;
  late) echo "half a line"; kill -SEGV $$ ;;
  hang) exec sleep 30 ;;
esac
exit 99
LOADER
chmod +x "$work/loader"

failures=0
# plan | exit status | starts | restart lines | text that must be in the output | text that must not
check() {
  plan=$1 want_rc=$2 want_starts=$3 want_restarts=$4 must=$5 mustnot=$6
  rm -f "$work/starts" "$work/restarts"
  out=$(FAKE_DIR="$work" FAKE_PLAN="$plan" KLIX_WINE64="$work/loader" \
        KLIX_WINE_RESTARTS="$work/restarts" sh "$runner" prog.exe --arg </dev/null 2>&1)
  rc=$?
  starts=$(cat "$work/starts")
  restarts=$(cat "$work/restarts" 2>/dev/null | wc -l)
  problem=""
  [ "$rc" = "$want_rc" ] || problem="$problem status $rc (want $want_rc);"
  [ "$starts" = "$want_starts" ] || problem="$problem $starts starts (want $want_starts);"
  [ "$restarts" = "$want_restarts" ] || problem="$problem $restarts restart lines (want $want_restarts);"
  case "$out" in *"$must"*) ;; *) problem="$problem no '$must' in the output;" ;; esac
  if [ -n "$mustnot" ]; then
    case "$out" in *"$mustnot"*) problem="$problem '$mustnot' in the output;" ;; esac
  fi
  if [ -n "$problem" ]; then
    echo "FAIL plan $plan:$problem"
    echo "$out" | sed 's/^/  | /'
    failures=$((failures + 1))
  else
    echo "ok   plan $plan"
  fi
}

check ok            0   1 0 "program ran: prog.exe --arg" "wine-run:"
check fail          1   1 0 "wine-run: prog.exe ended with status 1" "started again"
check crash,ok      5   1 0 "wine-run: prog.exe ended with status 5" "started again"
check late,ok       139 1 0 "half a line" "started again"
check signal,ok     0   2 1 "started again" "ended with"
check signal,ok     0   2 1 "program ran: prog.exe --arg" ""
check signal,signal 139 2 1 "wine-run: prog.exe ended with signal 11" ""
check signal,fail   1   2 1 "program failed" ""
if grep -q "started again: prog.exe --arg" "$work/restarts"; then
  echo "ok   the restart list names the program and its arguments"
else
  echo "FAIL the restart list: $(cat "$work/restarts")"
  failures=$((failures + 1))
fi
check giveup,ok     0   2 1 "gave up with status 1" "ended with"
check giveup,giveup 1   2 1 "wine-run: prog.exe ended with status 1" ""
check slow1,ok      1   1 0 "wine-run: prog.exe ended with status 1" "started again"
# Stopped at the time limit: the program is killed and not started again.
rm -f "$work/starts" "$work/restarts"
FAKE_DIR="$work" FAKE_PLAN=hang,ok KLIX_WINE64="$work/loader" KLIX_WINE_RESTARTS="$work/restarts" \
  sh "$runner" prog.exe </dev/null >"$work/out" 2>&1 &
runner_pid=$!
sleep 1
kill -TERM "$runner_pid"
wait "$runner_pid"
rc=$?
if [ "$(cat "$work/starts")" = 1 ] && [ ! -e "$work/restarts" ] && [ "$rc" -gt 128 ] && ! pgrep -f "sleep 30" -P "$runner_pid" >/dev/null; then
  echo "ok   a stopped runner stops its program and does not start it again"
else
  echo "FAIL a stopped runner: status $rc, $(cat "$work/starts") starts, restarts: $(cat "$work/restarts" 2>/dev/null)"
  failures=$((failures + 1))
fi
[ "$failures" = 0 ]
