#!/usr/bin/env bash
# The 32-bit stage's run under user-mode emulation. test32.sh starts it in a
# mount and process namespace of its own (unshare --mount --pid --fork), so
# that every mount below and every process it starts (Wine's server and
# services among them) end with it, however it ends:
#
#   user-run.sh <rootfs> <share> <work> <runner.py> <display>
#
# The root file system is mounted read-only beneath a writable layer in
# <work> (overlayfs), so a run never changes it; <share> (programs, suite,
# results) appears as /share in it, the host's X sockets in its /tmp. The
# runner (runner.py) runs here, natively, and starts each Wine process in
# the root through chroot.
set -euo pipefail
rootfs=$1 share=$2 work=$3 runner=$4 display=$5
mnt="$work/mnt"
rm -rf "$work" && mkdir -p "$mnt" "$work/upper" "$work/ovl"
mount --make-rprivate /
mount -t overlay overlay -o "lowerdir=$rootfs,upperdir=$work/upper,workdir=$work/ovl" "$mnt"
mount -t proc proc "$mnt/proc"
mount --rbind /dev "$mnt/dev"
mount -t tmpfs -o mode=1777 tmp "$mnt/tmp"
mkdir -p "$mnt/tmp/.X11-unix" "$mnt/share"
mount --bind /tmp/.X11-unix "$mnt/tmp/.X11-unix"
mount --bind "$share" "$mnt/share"
. "$share/wine-env.sh"
export DISPLAY=$display HOME=/root
echo "user-run: root mounted at $mnt; $(cat "$share/emulator.txt" 2>/dev/null)"
# Not exec'd: this shell is the namespace's first process, to which Wine's
# orphaned processes fall, and it reaps them while it waits.
python3 "$runner" "$share/suite.json" "$share/results"
