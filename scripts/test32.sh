#!/usr/bin/env bash
# The 32-bit stage: runs every GoogleTest program of the i686 build (the
# build lists them in build/i686/gtest-programs.txt; tests/i686-suite.txt
# adjusts time limits and names the tests that cannot run there, with the
# reason) with Debian's 32-bit Wine (these machines cannot run 32-bit code
# themselves), by one of two runners:
#
#   user     (the default) QEMU's user-mode emulator translates the i386
#            programs, registered with the kernel (binfmt_misc) for the time
#            of the stage only; Wine runs in an i386 root file system
#            (debootstrap) through chroot, with the host's X display.
#   machine  an x86-64 machine that QEMU emulates in software, with 32-bit
#            Wine and its own X display inside (about 20 times slower).
#
#   bash scripts/test32.sh          (after scripts/build.sh)
#   KLIX_TEST32_RUNNER=machine bash scripts/test32.sh
#
# What each runner needs is made once into $KLIX_CACHE, keyed by a hash of
# the scripts that make it, and reused: the root file system
# (user32-<hash>, about 3-11 minutes) or the machine's image (vm-<hash>,
# about 4-8 minutes). Runs never change it (an overlay, or -snapshot).
# Writes build/test32/summary.txt ("<passed> <failed>"), keeps each program's
# output in build/test32/results/, prints "test32: N passed, M failed" with
# the time of each phase and each program, and exits non-zero on any failure.
# Nothing is skipped silently: a step that cannot be done fails the stage and
# is named. build/test32/history-<runner>.json keeps the tests' times, so
# that the next run shares the work out evenly among the workers.
#
# Environment: KLIX_SKIP_32=1 skips the stage on purpose; KLIX_TEST32_RUNNER
# (user or machine); KLIX_I686_BIN (the programs, default build/i686/bin),
# KLIX_I686_PROGRAMS (default gtest-programs.txt beside that folder),
# KLIX_I686_SUITE (default tests/i686-suite.txt), KLIX_TEST32_OUT (default
# build/test32), KLIX_TEST32_TIMEOUT (seconds for the whole run, default 1500
# for user, 900 for machine), KLIX_TEST32_JOBS (test programs run at once,
# default: half the processors, at least 2, for user; 2 in the machine),
# KLIX_CACHE (default ~/.cache/klix), KLIX_VM_MIRROR (a Debian mirror other
# than the one of the host's apt sources).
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
runner=${KLIX_TEST32_RUNNER:-user}
case "$runner" in
  user)
    limit=${KLIX_TEST32_TIMEOUT:-1500}
    cores=$(nproc)
    jobs=${KLIX_TEST32_JOBS:-$(( cores / 2 > 2 ? cores / 2 : 2 ))} ;;
  machine)
    limit=${KLIX_TEST32_TIMEOUT:-900}
    jobs=${KLIX_TEST32_JOBS:-2} ;;
  *) echo "test32: KLIX_TEST32_RUNNER is '$runner', not user or machine"; exit 2 ;;
esac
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
if [ "$runner" = user ]; then
  pkgs=(debootstrap python3 xvfb x11-utils binutils-mingw-w64-i686)
else
  pkgs=(qemu-system-x86 debootstrap busybox-static e2fsprogs python3)
fi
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

# ---- the i386 root file system (user) ---------------------------------------
# The emulator's registration lasts as long as this script: the EXIT trap
# removes it whatever ends the stage.
prepare_user() {
  . "$vm/qemu-user.sh"
  klix_qemu_user_fetch "$cache" || fail_stage "emulator" "QEMU's user-mode emulator could not be had (see above)"
  trap klix_binfmt_unregister EXIT
  klix_binfmt_register || fail_stage "emulator" "i386 programs cannot be registered with the emulator (see above)"
  local key
  key=$( (cat "$vm/user-root.sh" "$vm/prepare-prefix.sh" "$vm/wine-env.sh" "$vm/mirror.sh"; cat "$KLIX_QEMU_DIR/version") \
        | sha256sum | cut -c1-16)
  img="$cache/user32-$key"
  if [ ! -f "$img/ready" ]; then
    exec 9>"$cache/user32-$key.lock"
    flock 9  # another run may be building the same root
    if [ ! -f "$img/ready" ]; then
      echo "test32: building the i386 root file system in $img (once; a few minutes)"
      rm -rf "$img"
      if ! bash "$vm/user-root.sh" "$img" 2>&1 | tee "$out/image.log" | sed 's/^/  /'; then
        fail_stage "image" "building the root file system failed (the line above names the step; log: $out/image.log)"
      fi
      # Roots of older scripts are of no more use.
      for old in "$cache"/user32-*; do
        [ -d "$old" ] && [ "$old" != "$img" ] && { rm -rf "$old"; rm -f "$old.lock"; }
      done
    fi
    flock -u 9
  fi
}

# ---- the machine's image (machine) ------------------------------------------
prepare_machine() {
  local key old
  key=$(cat "$vm/image.sh" "$vm/initrd-init.sh" "$vm/guest-init.sh" "$vm/prepare-prefix.sh" "$vm/wine-env.sh" "$vm/mirror.sh" \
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
}

if [ "$runner" = user ]; then prepare_user; else prepare_machine; fi
t_image=$(date +%s)

# ---- the shared folder: programs, suite, runner -----------------------------
share="$out/share"
rm -rf "$share" "$out/results"
mkdir -p "$share/bin" "$share/results"
# The programs without their debug information (the code is the same): a
# quarter of the size, which the runs copy (at start and into every
# scenario's folder) and map much faster. Other files as they are.
for f in "$bin"/*; do
  name=${f##*/}
  case "$name" in
    *.exe|*.dll) i686-w64-mingw32-strip --strip-debug -o "$share/bin/$name" "$f" 2>/dev/null \
                   || cp -p "$f" "$share/bin/$name" || fail_stage "share" "copying $f" ;;
    *) cp -rp "$f" "$share/bin/" || fail_stage "share" "copying $f" ;;
  esac
done
history="$out/history-$runner.json"
# The user runner starts each Wine process in the root (mounted by
# user-run.sh at $out/user-run/mnt), in the programs' folder.
# The runner runs on the host there: it finds the programs in the share.
launch='[]'
runner_bin=/share/bin
if [ "$runner" = user ]; then
  launch="[\"chroot\", \"$out/user-run/mnt\", \"/usr/bin/env\", \"--chdir=/share/bin\"]"
  runner_bin="$share/bin"
fi
python3 "$vm/host.py" suite "$programs" "$suite" "$((limit - 40))" "$runner_bin" "$jobs" "$history" "$runner" "$launch" \
  > "$share/suite.json" || fail_stage "suite" "$suite cannot be read (see above)"
cp "$vm/runner.py" "$vm/wine-env.sh" "$share/"
# How much slower than the host's Wine code runs there: tests multiply their
# limits on other threads' and processes' work by KLIX_TIME_SCALE, and soak
# and stress runs divide their rounds by KLIX_LOAD_SCALE
# (tests/support/scale.h). Measured: the emulated machine about 20 times
# slower; under user-mode emulation tests that wait take 1-1.6 times as
# long, those that compute 3-6 times.
if [ "$runner" = user ]; then
  export KLIX_TIME_SCALE=${KLIX_TIME_SCALE:-6} KLIX_LOAD_SCALE=${KLIX_LOAD_SCALE:-4}
fi
cat > "$share/job.sh" <<'JOB'
. /share/wine-env.sh
export KLIX_TIME_SCALE=20 KLIX_LOAD_SCALE=20
# The X display of the window tests.
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp > /share/results/xvfb.log 2>&1 &
export DISPLAY=:1
for i in $(seq 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done
echo "job: display :1 at $(cut -d' ' -f1 /proc/uptime) s of uptime"
exec python3 /share/runner.py /share/suite.json /share/results
JOB
t_share=$(date +%s)

# ---- run --------------------------------------------------------------------
qrc=0
if [ "$runner" = user ]; then
  # The host's X display: the caller's, or one of this stage's own.
  xvfb_pid=""
  display=${DISPLAY:-}
  if [ -z "$display" ] || ! xdpyinfo -display "$display" >/dev/null 2>&1; then
    for n in $(seq 150 199); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > "$out/xvfb.log" 2>&1 &
      xvfb_pid=$!
      display=":$n"
      for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    done
  fi
  echo "emulator: $(cat "$KLIX_QEMU_DIR/version"); display $display" > "$share/emulator.txt"
  echo "test32: running $(grep -c '"program"' "$share/suite.json") i686 test program(s) under user-mode emulation" \
       "($jobs at a time, KLIX_TIME_SCALE=$KLIX_TIME_SCALE KLIX_LOAD_SCALE=$KLIX_LOAD_SCALE)"
  # Its own mount and process namespaces: whatever ends the run, its
  # mounts and every process it started end with it. Waited for in the
  # background, so that a stop of this script stops the run at once (and
  # the EXIT trap then removes the registration).
  timeout --foreground -k 10 "$limit" unshare --mount --pid --fork --kill-child \
    bash "$vm/user-run.sh" "$img/rootfs" "$share" "$out/user-run" "$share/runner.py" "$display" \
    > "$out/console.log" 2>&1 &
  run_pid=$!
  trap 'kill "$run_pid" 2>/dev/null; wait "$run_pid" 2>/dev/null; exit 143' TERM INT HUP
  wait "$run_pid" || qrc=$?
  trap - TERM INT HUP
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; }
  rm -rf "$out/user-run"
  klix_binfmt_unregister
  trap - EXIT
else
  . "$vm/qemu.sh"
  echo "test32: running $(grep -c '"program"' "$share/suite.json") i686 test program(s) in the emulated machine ($jobs at a time)"
  klix_vm_boot "$img" "$share" "$limit" 1 "$out/console.log" || qrc=$?
fi
[ "$qrc" = 124 ] && echo "test32: the run was stopped after $limit s (KLIX_TEST32_TIMEOUT)"
t_run=$(date +%s)

# ---- results ----------------------------------------------------------------
mv "$share/results" "$out/results"
cp "$share/job.log" "$out/results/job.log" 2>/dev/null
rm -rf "$share"
python3 "$vm/host.py" report "$out/results/results.json" "$out/summary.txt" "$out/console.log" "$qrc"
rc=$?
python3 "$vm/host.py" history "$out/results/results.json" "$history" || true
boot=$(sed -n 's/^klix-vm: init at \([0-9.]*\) s.*/\1/p' "$out/console.log" | head -1)
echo "test32 ($runner): host packages $((t_pkgs - t0)) s, image $((t_image - t_pkgs)) s, share $((t_share - t_image)) s," \
     "run $((t_run - t_share)) s${boot:+ (boot $boot s)}, whole stage $(( $(date +%s) - t0 )) s"
exit "$rc"
}
