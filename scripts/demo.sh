#!/usr/bin/env bash
# Takes one picture end to end, headless, or (--session) a whole booking
# session: installs only what the demo needs, configures the 64-bit tree and
# builds only the demo's targets (KLIXu, KLIX_PD, the simulated scanner
# library and the console client klix_capture.exe), starts the Wine
# environment, prepares a copy of the runnable set with a KLIX.env (log on)
# and the simulated scanner in automatic mode, and runs the client, which
# calls the NTGTEN interface as the records client does and writes PNG files.
# Prints how long each phase took.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'EOF2'
usage: bash scripts/demo.sh [options]

Builds what the demo needs, then captures one print from the simulated
scanner (automatic mode: a finger lands about 1 s after live capture starts,
presses and rolls) through KLIX_PD.dll, printing every NTGTEN call with its
result, and writes the image as a PNG file.

options:
  --job N         job kind 1..14 (default 1, right thumb rolled): 1-10 rolled
                  fingers, 11/12 flat thumbs, 13/14 four-finger slaps
  --job palm      a palm through the PALM family
  --out FILE      PNG file to write (default build/demo/klix_capture_<job>.png)
  --session       a whole booking session instead: ten rolled fingers, two flat
                  thumbs, two four-finger slaps and both palms, one PNG file
                  each, a contact sheet laid out like a ten-print card
                  (sheet.png) and a table of job, finger, result, size,
                  quality and time (about a minute and a half)
  --out-dir DIR   folder of the session (default build/demo/session)
  --settle-ms N   time given to the finger before the picture is asked for
                  (default 4000 rolled, 2500 flat)
  --timeout-ms N  give up when no good finger has come by then (default 20000)
  --no-preview    no live preview window (on the virtual display)
  --no-build      skip setup and build (use the existing build/x86_64)
  --help          this text

exit status: 0 picture written (session: every picture and the sheet),
1 capture failed, 2 bad command line, 3 setup, build or environment failed
EOF2
}

fail_usage() {
  echo "demo: $1" >&2
  echo "demo: see 'bash scripts/demo.sh --help'" >&2
  exit 2
}

is_uint() { [[ "$1" =~ ^[0-9]+$ ]]; }

job=""
out=""
out_dir=""
session=0
build=1
client_args=()
while (($#)); do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --no-build) build=0 ;;
    --no-preview) client_args+=(--no-preview) ;;
    --session) session=1 ;;
    --job|--out|--out-dir|--settle-ms|--timeout-ms)
      (($# >= 2)) || fail_usage "option $1 needs a value"
      value=$2
      case "$1" in
        --job)
          if [ "$value" = palm ]; then job=palm
          elif is_uint "$value" && ((10#$value >= 1 && 10#$value <= 14)); then job=$((10#$value))
          else fail_usage "--job takes 1..14 or palm, not '$value'"; fi ;;
        --out)
          [ -n "$value" ] || fail_usage "--out needs a file name"
          out=$value ;;
        --out-dir)
          [ -n "$value" ] || fail_usage "--out-dir needs a folder name"
          out_dir=$value ;;
        --settle-ms)
          is_uint "$value" && ((${#value} <= 6)) || fail_usage "--settle-ms takes a number of milliseconds, not '$value'"
          client_args+=(--settle-ms "$((10#$value))") ;;
        --timeout-ms)
          is_uint "$value" && ((${#value} <= 7)) && ((10#$value >= 1)) ||
            fail_usage "--timeout-ms takes a number of milliseconds, not '$value'"
          client_args+=(--timeout-ms "$((10#$value))") ;;
      esac
      shift ;;
    *) fail_usage "unknown option '$1'" ;;
  esac
  shift
done
if ((session)); then
  [ -z "$job" ] && [ -z "$out" ] || fail_usage "--session takes every job: no --job or --out (--out-dir names its folder)"
else
  [ -z "$out_dir" ] || fail_usage "--out-dir is the folder of a --session"
  job=${job:-1}
fi

# ---- phase timings ----------------------------------------------------------
t_start=$(date +%s.%N)
phase_names=()
phase_secs=()
phase_t0=""
phase() {  # phase NAME: ends the running phase, starts the next
  local now; now=$(date +%s.%N)
  if [ -n "$phase_t0" ]; then phase_secs+=("$(awk -v a="$phase_t0" -v b="$now" 'BEGIN{printf "%.1f", b-a}')"); fi
  [ -n "${1:-}" ] || { phase_t0=""; return; }
  phase_names+=("$1")
  phase_t0=$now
  echo "== $1"
}
timings() {
  phase ""
  local i line=""
  for i in "${!phase_secs[@]}"; do line+="${line:+, }${phase_names[$i]} ${phase_secs[$i]} s"; done
  local total; total=$(awk -v a="$t_start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}')
  echo "timings: $line; total $total s"
}
fail_env() { echo "demo: $1" >&2; timings; exit 3; }

cd "$root"
bin="$root/build/x86_64/bin"
if ((build)); then
  phase setup
  bash scripts/setup.sh demo || fail_env "setup failed"
  phase configure
  tree="$root/build/x86_64"
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    # Without the tests: the test command turns them on (scripts/build.sh).
    cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" -DKLIX_TESTS=OFF \
      >/dev/null || fail_env "configure failed"
  elif ! grep -q '^klix_demo:' "$tree/Makefile" 2>/dev/null; then
    # Configured before the demo had its target: once more, options kept.
    cmake "$tree" >/dev/null || fail_env "configure failed"
  else
    echo "(configured already)"
  fi
  phase build
  # klix_demo: KLIXu, KLIX_PD, the simulated scanner library and the client.
  cmake --build "$tree" -j "${KLIX_JOBS:-$(nproc)}" --target klix_demo || fail_env "build failed"
fi
for f in KLIXu.dll KLIX_PD.dll IBScanUltimate.dll klix_capture.exe; do
  [ -f "$bin/$f" ] || fail_env "$bin/$f is missing (build first)"
done

# A copy of the runnable set, so that the settings written here stay out of
# the build's own folder.
demo="$root/build/demo"
mkdir -p "$demo"
rm -rf "$demo/log"
for f in KLIXu.dll KLIX_PD.dll IBScanUltimate.dll klix_capture.exe; do cp "$bin/$f" "$demo/"; done
printf '[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=log\r\n[OPTION]\r\nCONTRAST=2\r\n' >"$demo/KLIX.env"
printf '[Simulator]\r\nMode=automatic\r\nDeviceCount=1\r\nDevice0=KOJAK|SIM1001|1\r\nJournalFile=journal.txt\r\n' \
  >"$demo/IBScanUltimate.ini"
: >"$demo/journal.txt"

# Absolute Linux path of a file or folder name given relative to the caller.
absolute() {
  local p=$1
  case "$p" in /*) ;; *) p="$PWD/$p" ;; esac
  mkdir -p "$(dirname "$p")" || return 1
  echo "$(cd "$(dirname "$p")" && pwd)/$(basename "$p")"
}
if ((session)); then
  # The default folder is the demo's own and starts empty; a folder named
  # with --out-dir is left as it is (the client replaces its own files).
  [ -n "$out_dir" ] || rm -rf "$demo/session"
  target=$(absolute "${out_dir:-$demo/session}") || fail_usage "cannot create the folder of ${out_dir}"
else
  if [ -z "$out" ]; then
    if [ "$job" = palm ]; then out="$demo/klix_capture_palm.png"; else out="$demo/klix_capture_job$job.png"; fi
  fi
  target=$(absolute "$out") || fail_usage "cannot create the folder of $out"
  rm -f "$target"
fi

phase "wine start"
. "$root/scripts/wine-env.sh"
# The prefix maps drive Z: to the root of the file system.
win_target="Z:${target//\//\\}"
prefix="${WINEPREFIX:-${KLIX_CACHE:-$HOME/.cache/klix}/wineprefix64}"
[ -f "$prefix/.klix-ready" ] || echo "(the first run creates the Wine prefix)"

# The demo ends only the Wine it started. A wineserver runs in a folder
# named after its prefix's device and inode numbers ("server-<dev>-<inode>",
# hexadecimal): one running there already serves programs of somebody else
# (a tool left open), and the demo leaves it, and them, alone.
prefix_server_running() {
  [ -d "$prefix" ] || return 1
  local name pid cwd
  name=$(stat -c 'server-%d-%i' "$prefix" | awk -F- '{ printf "server-%x-%x", $2, $3 }') || return 1
  for pid in $(pgrep -u "$(id -u)" wineserver 2>/dev/null); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" = "$name" ] && return 0
  done
  return 1
}
# Windows programs running in the prefix other than Wine's own services.
prefix_programs() {
  klix_wine winedbg --command "info proc" </dev/null 2>/dev/null | sed -n "s/.*'\(.*\)'.*/\1/p" |
    grep -v -i -x -E 'explorer\.exe|services\.exe|rpcss\.exe|svchost\.exe|plugplay\.exe|winedevice\.exe|start\.exe|winedbg\.exe|conhost\.exe|wineboot\.exe|cmd\.exe|net\.exe|netsh\.exe|tabtip\.exe' |
    sort -u | tr '\n' ' '
}
wine_was_running=0
prefix_server_running && wine_was_running=1
# What the demo started, and only that, is ended when it ends: Wine's
# processes when it started the wineserver and no program of somebody else
# came to run meanwhile; nothing when Wine was running already.
demo_env_stop() {
  if ((wine_was_running)); then
    # Only a display of its own, when it had to start one.
    if [ -n "${KLIX_STARTED_XVFB:-}" ]; then
      kill "$KLIX_STARTED_XVFB" >/dev/null 2>&1 || true
      wait "$KLIX_STARTED_XVFB" 2>/dev/null || true
      KLIX_STARTED_XVFB=""
    fi
    return
  fi
  local others
  others=$(prefix_programs)
  if [ -n "$others" ]; then
    echo "demo: Wine stays running in $prefix for programs started meanwhile: $others"
    return
  fi
  klix_env_stop
}
klix_env_start || fail_env "the Wine environment did not start"
# klix_env_start ends everything in the prefix when the shell ends; the demo
# ends only what it started.
trap demo_env_stop EXIT
((wine_was_running)) && echo "(Wine was running in $prefix already: it stays running after the demo)"

if ((session)); then
  phase "session"
  echo "booking session (simulated scanner in automatic mode) in $demo"
  (cd "$demo" && KLIX_WINE_LIVE=1 "$root/scripts/wine-run.sh" ./klix_capture.exe --session --out-dir "$win_target" "${client_args[@]}")
else
  phase "capture"
  echo "capture (job $job, simulated scanner in automatic mode) in $demo"
  (cd "$demo" && KLIX_WINE_LIVE=1 "$root/scripts/wine-run.sh" ./klix_capture.exe --job "$job" --out "$win_target" "${client_args[@]}")
fi
rc=$?
demo_env_stop
trap - EXIT
timings

echo "== result"
if ((session)); then
  if [ -f "$target/sheet.png" ]; then
    echo "images: $(ls "$target" | grep -c '^[0-9].*\.png$') PNG files in $target"
    echo "contact sheet: $target/sheet.png"
  fi
  [ "$rc" -eq 0 ] || echo "session failed (exit status $rc)"
else
  if [ "$rc" -eq 0 ] && [ -s "$target" ]; then
    echo "image written: $target ($(stat -c %s "$target") bytes)"
  else
    [ "$rc" -eq 0 ] && rc=1
    echo "capture failed (exit status $rc); no image written"
  fi
fi
log=$(ls "$demo"/log/*_KLIX.log 2>/dev/null | tail -1)
[ -n "$log" ] && echo "trace log: $log"
echo "scanner library journal: $demo/journal.txt"
exit "$rc"
