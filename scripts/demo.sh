#!/usr/bin/env bash
# Takes one picture end to end, headless: sets up and builds, starts the Wine
# environment, prepares a copy of the 64-bit build's runnable set with a
# KLIX.env (log on) and the simulated scanner in automatic mode, and runs the
# console client klix_capture.exe, which calls the NTGTEN interface as the
# records client does and writes the image as a PNG file.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'EOF'
usage: bash scripts/demo.sh [options]

Builds everything, then captures one print from the simulated scanner
(automatic mode: a finger lands about 1 s after live capture starts, presses
and rolls) through KLIX_PD.dll, printing every NTGTEN call with its result,
and writes the image as a PNG file.

options:
  --job N         job kind 1..14 (default 1, right thumb rolled): 1-10 rolled
                  fingers, 11/12 flat thumbs, 13/14 four-finger slaps
  --job palm      a palm through the PALM family
  --out FILE      PNG file to write (default build/demo/klix_capture_<job>.png)
  --settle-ms N   time given to the finger before the picture is asked for
                  (default 4000 rolled, 2500 flat)
  --timeout-ms N  give up when no good finger has come by then (default 20000)
  --no-preview    no live preview window (on the virtual display)
  --no-build      skip setup and build (use the existing build/x86_64)
  --help          this text

exit status: 0 picture written, 1 capture failed, 2 bad command line,
3 setup, build or environment failed
EOF
}

fail_usage() {
  echo "demo: $1" >&2
  echo "demo: see 'bash scripts/demo.sh --help'" >&2
  exit 2
}

is_uint() { [[ "$1" =~ ^[0-9]+$ ]]; }

job=1
out=""
build=1
client_args=()
while (($#)); do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --no-build) build=0 ;;
    --no-preview) client_args+=(--no-preview) ;;
    --job|--out|--settle-ms|--timeout-ms)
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

cd "$root"
if ((build)); then
  echo "== setup"
  bash scripts/setup.sh || { echo "demo: setup failed" >&2; exit 3; }
  echo "== build"
  bash scripts/build.sh || { echo "demo: build failed" >&2; exit 3; }
fi
bin="$root/build/x86_64/bin"
for f in KLIXu.dll KLIX_PD.dll IBScanUltimate.dll klix_capture.exe; do
  [ -f "$bin/$f" ] || { echo "demo: $bin/$f is missing (build first)" >&2; exit 3; }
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

if [ -z "$out" ]; then
  if [ "$job" = palm ]; then out="$demo/klix_capture_palm.png"; else out="$demo/klix_capture_job$job.png"; fi
fi
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$(dirname "$out")" || { echo "demo: cannot create the folder of $out" >&2; exit 2; }
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
rm -f "$out"

echo "== wine"
. "$root/scripts/wine-env.sh"
klix_env_start || { echo "demo: the Wine environment did not start" >&2; exit 3; }
# The prefix maps drive Z: to the root of the file system.
win_out="Z:${out//\//\\}"

echo "== capture (job $job, simulated scanner in automatic mode) in $demo"
(cd "$demo" && "$root/scripts/wine-run.sh" ./klix_capture.exe --job "$job" --out "$win_out" "${client_args[@]}")
rc=$?
klix_env_stop

echo "== result"
if [ "$rc" -eq 0 ] && [ -s "$out" ]; then
  echo "image written: $out ($(stat -c %s "$out") bytes)"
else
  [ "$rc" -eq 0 ] && rc=1
  echo "capture failed (exit status $rc); no image written"
fi
log=$(ls "$demo"/log/*_KLIX.log 2>/dev/null | tail -1)
[ -n "$log" ] && echo "trace log: $log"
echo "scanner library journal: $demo/journal.txt"
exit "$rc"
