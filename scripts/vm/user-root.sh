#!/usr/bin/env bash
# Builds the i386 root file system in which the 32-bit stage runs the i686
# build under user-mode emulation: Debian's 32-bit Wine, the Korean locale
# and fonts of a station, and a finished win32 Wine prefix (made by
# prepare-prefix.sh, as in the emulated machine's image).
#
#   user-root.sh <out-dir>
#
# Writes <out-dir>/rootfs and <out-dir>/ready. The caller has registered
# i386 programs with QEMU's user-mode emulator (qemu-user.sh), so that the
# root's programs run in a chroot as they are. Every mount is made in a mount
# namespace of its own, so nothing stays mounted when the build stops, however
# it stops. Every step names itself on failure ("user-root: step 'debootstrap'
# failed: ..."). Needs root, the host's Debian mirror and debootstrap.
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: user-root.sh <out-dir>}
root="$out/rootfs"
step=start
t0=$(date +%s)

fail() { echo "user-root: step '$step' failed: $*" >&2; exit 1; }
trap 'echo "user-root: step '"'"'$step'"'"' failed (command exited $?; see the lines above)" >&2' ERR
stamp() { echo "user-root: $1 ($(( $(date +%s) - t0 )) s)"; }

[ "$(id -u)" = 0 ] || fail "building the root file system needs root (debootstrap, chroot)"
. "$here/mirror.sh"
mirror=$(klix_debian_mirror) || fail "the apt sources of this machine name no Debian mirror (KLIX_VM_MIRROR names one)"
suite=$(klix_debian_suite)
# An i386 program must run here: the emulator is registered.
step="emulator"
[ -x /bin/true ] && [ -d /proc/sys/fs/binfmt_misc ] || fail "no binfmt_misc"

# Runs a command in the root with /proc, /dev, a private /tmp and the shared
# folder mounted, all inside a mount namespace that ends with the command.
in_root() {
  unshare --mount --propagation private /bin/bash -c '
    set -e
    r=$1; share=$2; shift 2
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount -t tmpfs -o mode=1777 tmp "$r/tmp"
    mkdir -p "$r/share"
    [ -n "$share" ] && mount --bind "$share" "$r/share"
    exec chroot "$r" "$@"
  ' in_root "$root" "${KLIX_ROOT_SHARE:-}" "$@"
}

step=debootstrap
rm -rf "$root"
mkdir -p "$out"
unshare --mount --propagation private \
  debootstrap --variant=minbase --arch=i386 "$suite" "$root" "$mirror" > "$out/debootstrap.log" 2>&1 \
  || { tail -15 "$out/debootstrap.log" >&2; fail "debootstrap --arch=i386 $suite from $mirror (log: $out/debootstrap.log)"; }
stamp "debootstrap"

step="packages"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d" && chmod 755 "$root/usr/sbin/policy-rc.d"
in_root /bin/sh -c '
  set -e
  export DEBIAN_FRONTEND=noninteractive LC_ALL=C PATH=/usr/sbin:/usr/bin:/sbin:/bin
  apt-get update -qq
  # Wine and, as on the host, the X extensions it uses (rendering, screens,
  # input, cursors); the display is the host'"'"'s (a bound X socket).
  apt-get install -y -qq --no-install-recommends wine wine32 locales fonts-nanum \
    libxrender1 libxrandr2 libxi6 libxinerama1 libxcursor1 libxcomposite1 libxfixes3 libxxf86vm1
  # Stations run Korean Windows: Wine runs in this locale (wine-env.sh).
  sed -i "s/^#[[:space:]]*\(ko_KR\.UTF-8[[:space:]]\+UTF-8\)/\1/" /etc/locale.gen
  localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
  apt-get clean
' > "$out/packages.log" 2>&1 \
  || { tail -15 "$out/packages.log" >&2; fail "installing wine, wine32, the Korean locale and the fonts (log: $out/packages.log)"; }
rm -f "$root/usr/sbin/policy-rc.d"
rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/info" \
       "$root/var/lib/apt/lists"/* "$root/var/cache/apt"/*.bin
stamp "packages"

step="wine prefix"
share="$out/prefix-share"
rm -rf "$share" && mkdir -p "$share"
install -m 755 "$here/prepare-prefix.sh" "$share/job.sh"
install -m 644 "$here/wine-env.sh" "$share/wine-env.sh"
mkdir -p "$root/opt/klix"
KLIX_ROOT_SHARE=$share in_root /bin/bash /share/job.sh > "$out/prefix.log" 2>&1 \
  || { tail -20 "$out/prefix.log" >&2; fail "creating the Wine prefix in the root (log: $out/prefix.log)"; }
rm -rf "$share"
stamp "wine prefix"

touch "$out/ready"
stamp "root file system ready in $out ($(du -sh "$root" | cut -f1))"
