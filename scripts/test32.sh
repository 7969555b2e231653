#!/usr/bin/env bash
# The 32-bit stage: runs every GoogleTest program of the i686 build (the
# build lists them in build/i686/gtest-programs.txt; tests/i686-suite.txt
# adjusts time limits and names the tests that cannot run there, with the
# reason) with 32-bit Wine and an X display inside an x86-64 machine that QEMU
# emulates in software (these machines cannot run 32-bit code themselves).
#
#   bash scripts/test32.sh          (after scripts/build.sh)
#
# The machine's image (kernel, initrd, root file system with Wine and a
# finished prefix) is built once into $KLIX_CACHE/vm-<hash of the scripts that
# make it> (about 4-8 minutes) and reused; each run boots it with -snapshot.
# Writes build/test32/summary.txt ("<passed> <failed>"), keeps each program's
# output in build/test32/results/, prints "test32: N passed, M failed" with
# the time of each phase and each program, and exits non-zero on any failure.
# Nothing is skipped silently: a step that cannot be done fails the stage and
# is named. build/test32/history.json keeps the tests' times in the machine,
# so that the next run shares the work out evenly among the workers.
#
# Environment: KLIX_SKIP_32=1 skips the stage on purpose; KLIX_I686_BIN (the
# programs, default build/i686/bin), KLIX_I686_PROGRAMS (default
# gtest-programs.txt beside that folder), KLIX_I686_SUITE (default
# tests/i686-suite.txt), KLIX_TEST32_OUT (default build/test32),
# KLIX_TEST32_TIMEOUT (seconds for the machine's whole run, default 900),
# KLIX_TEST32_JOBS (test programs run at once in the machine, default 2),
# KLIX_CACHE (default ~/.cache/klix), KLIX_VM_MIRROR (Debian mirror).
set -uo pipefail
# The whole script is one block, read before it runs: a change to this file
# during a run cannot affect that run.
{
root=$(cd "$(dirname "$0")/.." && pwd)
vm="$root/scripts/vm"
out=$(realpath -m "${KLIX_TEST32_OUT:-$root/build/test32}")
bin=$(realpath -m "${KLIX_I686_BIN:-$root/build/i686/bin}")
suite=${KLIX_I686_SUITE:-$root/tests/i686-suite.txt}
programs=$(realpath -m "${KLIX_I686_PROGRAMS:-$bin/../gtest-programs.txt}")
cache=${KLIX_CACHE:-$HOME/.cache/klix}
limit=${KLIX_TEST32_TIMEOUT:-900}
jobs=${KLIX_TEST32_JOBS:-2}
t0=$(date +%s)

mkdir -p "$out"
rm -f "$out/summary.txt"
fail_stage() {
  echo "test32: FAILED at step '$1': $2"
  echo "0 1" > "$out/summary.txt"
  echo "test32: 0 passed, 1 failed"
  exit 1
}

if [ "${KLIX_SKIP_32:-0}" = 1 ]; then
  echo "test32: 32-bit stage skipped (KLIX_SKIP_32=1)"
  echo "0 0" > "$out/summary.txt"
  exit 0
fi

# ---- host packages ----------------------------------------------------------
pkgs=(qemu-system-x86 debootstrap busybox-static e2fsprogs python3)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "test32: installing ${missing[*]}"
  { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; } \
    || fail_stage "host packages" "apt-get install ${missing[*]} failed (is the package mirror reachable?)"
fi

# ---- the i686 build and the suite -------------------------------------------
[ -d "$bin" ] || fail_stage "i686 build" "no $bin (scripts/build.sh builds it)"
[ -f "$programs" ] || fail_stage "i686 build" "no $programs (the build writes it)"
[ -f "$suite" ] || fail_stage "suite" "no $suite"
t_pkgs=$(date +%s)

# ---- the machine's image ----------------------------------------------------
key=$(cat "$vm/image.sh" "$vm/initrd-init.sh" "$vm/guest-init.sh" "$vm/prepare-prefix.sh" "$vm/wine-env.sh" \
      | sha256sum | cut -c1-16)
img="$cache/vm-$key"
mkdir -p "$cache"
# Removes an image folder; never while anything is mounted below it (an
# interrupted build may have left the host's /dev bound into its root).
remove_image() {
  local m
  for m in $(awk -v p="$1/" 'index($2 "/", p) == 1 {print $2}' /proc/mounts | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  if awk -v p="$1/" 'index($2 "/", p) == 1 {found=1} END {exit !found}' /proc/mounts; then
    fail_stage "image" "something is still mounted below $1"
  fi
  rm -rf "$1"
}
if [ ! -f "$img/ready" ]; then
  exec 9>"$cache/vm-$key.lock"
  flock 9  # another run may be building the same image
  if [ ! -f "$img/ready" ]; then
    echo "test32: building the machine's image in $img (once; several minutes)"
    remove_image "$img"
    mkdir -p "$img"
    if ! bash "$vm/image.sh" "$img" 2>&1 | tee "$out/image.log" | sed 's/^/  /'; then
      fail_stage "image" "building the machine's image failed (the line above names the step; log: $out/image.log)"
    fi
    # Images of older scripts are of no more use.
    for old in "$cache"/vm-*; do
      [ -d "$old" ] && [ "$old" != "$img" ] && { remove_image "$old"; rm -f "$old.lock"; }
    done
  fi
  flock -u 9
fi
t_image=$(date +%s)

# ---- the shared folder: programs, suite, runner -----------------------------
share="$out/share"
rm -rf "$share" "$out/results"
mkdir -p "$share/bin" "$share/results"
# The programs without their debug information (the code is the same): a
# quarter of the size, which the machine copies (at start and into every
# scenario's folder) and maps much faster. Other files as they are.
for f in "$bin"/*; do
  name=${f##*/}
  case "$name" in
    *.exe|*.dll) i686-w64-mingw32-strip --strip-debug -o "$share/bin/$name" "$f" 2>/dev/null \
                   || cp -p "$f" "$share/bin/$name" || fail_stage "share" "copying $f" ;;
    *) cp -rp "$f" "$share/bin/" || fail_stage "share" "copying $f" ;;
  esac
done
python3 "$vm/host.py" suite "$programs" "$suite" "$((limit - 40))" /share/bin "$jobs" "$out/history.json" \
  > "$share/suite.json" || fail_stage "suite" "$suite cannot be read (see above)"
cp "$vm/runner.py" "$vm/wine-env.sh" "$share/"
cat > "$share/job.sh" <<'EOF'
. /share/wine-env.sh
# Code runs about 20 times slower here: tests multiply their limits on other
# threads' and processes' work by KLIX_TIME_SCALE, and soak and stress runs
# divide their rounds by KLIX_LOAD_SCALE (tests/support/scale.h).
export KLIX_TIME_SCALE=20 KLIX_LOAD_SCALE=20
# The X display of the window tests.
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp > /share/results/xvfb.log 2>&1 &
export DISPLAY=:1
for i in $(seq 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
echo "job: display :1 at $(cut -d' ' -f1 /proc/uptime) s of uptime"
exec python3 /share/runner.py /share/suite.json /share/results
EOF
t_share=$(date +%s)

# ---- run --------------------------------------------------------------------
. "$vm/qemu.sh"
echo "test32: running $(grep -c '"program"' "$share/suite.json") i686 test program(s) in the emulated machine ($jobs at a time)"
qrc=0
klix_vm_boot "$img" "$share" "$limit" 1 "$out/console.log" || qrc=$?
[ "$qrc" = 124 ] && echo "test32: the machine was stopped after $limit s (KLIX_TEST32_TIMEOUT)"
t_run=$(date +%s)

# ---- results ----------------------------------------------------------------
mv "$share/results" "$out/results"
cp "$share/job.log" "$out/results/job.log" 2>/dev/null
rm -rf "$share"
python3 "$vm/host.py" report "$out/results/results.json" "$out/summary.txt" "$out/console.log" "$qrc"
rc=$?
python3 "$vm/host.py" history "$out/results/results.json" "$out/history.json" || true
boot=$(sed -n 's/^klix-vm: init at \([0-9.]*\) s.*/\1/p' "$out/console.log" | head -1)
echo "test32: host packages $((t_pkgs - t0)) s, image $((t_image - t_pkgs)) s, share $((t_share - t_image)) s," \
     "machine run $((t_run - t_share)) s (boot ${boot:-?} s), whole stage $(( $(date +%s) - t0 )) s"
exit "$rc"
}
