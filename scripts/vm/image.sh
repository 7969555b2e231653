#!/usr/bin/env bash
# Builds the emulated machine that runs the 32-bit build: a Debian bookworm
# amd64 kernel, a small initrd of our own (busybox and the virtio, ext4 and 9p
# modules), and a raw ext4 root file system with 32-bit Wine, the Korean
# locale and fonts of a station, and a finished win32 Wine prefix in it.
#
#   image.sh <out-dir>
#
# Writes <out-dir>/{vmlinuz,initrd.img,root.img,ready}. Every step names
# itself on failure ("image: step 'debootstrap' failed: ..."); nothing is left
# mounted. Needs root, the network to the Debian mirror, and the host
# packages debootstrap, busybox-static, qemu-system-x86 and e2fsprogs.
set -Eeuo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: image.sh <out-dir>}
suite=bookworm
work="$out/work"
root="$work/rootfs"
step=start

fail() { echo "image: step '$step' failed: $*" >&2; exit 1; }
on_error() { echo "image: step '$step' failed (command exited $?; see the lines above)" >&2; }
trap on_error ERR

cleanup() {
  local m
  for m in proc sys dev; do
    mountpoint -q "$root/$m" 2>/dev/null && { umount "$root/$m" || umount -l "$root/$m"; } || true
  done
}
trap cleanup EXIT

# Removes a folder of ours, never while anything is mounted below it (a bound
# /dev in the root file system would take the host's device files with it).
safe_rm() {
  if awk -v p="$1/" 'index($2 "/", p) == 1 {found=1} END {exit !found}' /proc/mounts; then
    fail "something is still mounted below $1"
  fi
  rm -rf "$1"
}

t0=$(date +%s)
stamp() { echo "image: $1 ($(( $(date +%s) - t0 )) s)"; }

[ "$(id -u)" = 0 ] || fail "building the image needs root (debootstrap, chroot)"
mkdir -p "$work"

# The host's own Debian mirror, unless KLIX_VM_MIRROR names one.
. "$here/mirror.sh"
mirror=$(klix_debian_mirror) || fail "the apt sources of this machine name no Debian mirror (KLIX_VM_MIRROR names one)"

# ---- kernel: the package of linux-image-amd64, unpacked here only ----------
step=kernel
kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}')
if [ -z "$kpkg" ]; then
  apt-get update -qq || fail "apt-get update (is the package mirror reachable?)"
  kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/{print $2; exit}')
fi
[ -n "$kpkg" ] || fail "no kernel package behind linux-image-amd64"
rm -rf "$work/kernel" && mkdir -p "$work/kernel"
( cd "$work/kernel" && apt-get download -q "$kpkg" >/dev/null 2>&1 ) \
  || fail "apt-get download $kpkg (is the package mirror reachable?)"
dpkg-deb -x "$work/kernel"/*.deb "$work/kernel/x" || fail "unpacking $kpkg"
kver=${kpkg#linux-image-}
cp "$work/kernel/x/boot/vmlinuz-$kver" "$out/vmlinuz"
stamp "kernel $kver"

# ---- initrd: busybox and the modules that reach the disk and the share ------
step=initrd
moddir="$work/kernel/x/lib/modules/$kver"
ird="$work/initrd"
rm -rf "$ird" && mkdir -p "$ird/bin" "$ird/lib/modules"
cp /bin/busybox "$ird/bin/busybox" || fail "busybox-static is not installed"
for a in sh mount umount mkdir insmod sleep switch_root poweroff cat echo; do
  ln -s busybox "$ird/bin/$a"
done
declare -A seen=()
order=()
add_module() {  # depth first, so each module follows what it depends on
  local name=$1 file deps d
  [ -n "${seen[$name]:-}" ] && return 0
  seen[$name]=1
  file=$(find "$moddir/kernel" -name "$name.ko" -print -quit)
  [ -z "$file" ] && file=$(find "$moddir/kernel" -name "${name//_/-}.ko" -print -quit)
  [ -n "$file" ] || fail "module $name not in $kpkg"
  deps=$(tr '\0' '\n' < "$file" | sed -n 's/^depends=//p' | head -1)
  for d in ${deps//,/ }; do add_module "$d"; done
  cp "$file" "$ird/lib/modules/$name.ko"
  order+=("$name")
}
# crc32c_generic: ext4 and jbd2 ask for crc32c only as a soft dependency.
for m in crc32c_generic virtio_pci virtio_blk ext4 9pnet_virtio 9p; do add_module "$m"; done
printf '%s\n' "${order[@]}" > "$ird/modules.order"
install -m 755 "$here/initrd-init.sh" "$ird/init"
( cd "$ird" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1 ) > "$out/initrd.img"
rm -rf "$work/kernel"
stamp "initrd $(du -h "$out/initrd.img" | cut -f1), modules: ${order[*]}"

# ---- root file system -------------------------------------------------------
step=debootstrap
safe_rm "$root"
debootstrap --variant=minbase --arch=amd64 "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1 \
  || { tail -15 "$work/debootstrap.log" >&2; fail "debootstrap $suite from $mirror (log: $work/debootstrap.log)"; }
stamp "debootstrap"

step="guest packages"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d" && chmod 755 "$root/usr/sbin/policy-rc.d"
chroot "$root" /bin/sh -c '
  set -e
  export DEBIAN_FRONTEND=noninteractive LC_ALL=C
  dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends wine wine32:i386 python3 procps locales fonts-nanum
  # Stations run Korean Windows: Wine runs in this locale (wine-env.sh).
  sed -i "s/^#[[:space:]]*\(ko_KR\.UTF-8[[:space:]]\+UTF-8\)/\1/" /etc/locale.gen
  localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
  # The window tests: an X display (Xvfb), and in 32 bits the X extensions
  # that Wine uses on the host too (rendering, screens, input, cursors).
  apt-get install -y -qq --no-install-recommends xvfb libxrender1:i386 libxrandr2:i386 \
    libxi6:i386 libxinerama1:i386 libxcursor1:i386 libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386
  apt-get clean
' > "$work/packages.log" 2>&1 \
  || { tail -15 "$work/packages.log" >&2; fail "installing wine, wine32:i386, python3, the Korean locale and Xvfb in the image (log: $work/packages.log)"; }
rm -f "$root/usr/sbin/policy-rc.d"
cleanup
stamp "guest packages"

step="guest init"
install -m 755 "$here/guest-init.sh" "$root/sbin/klix-init"
mkdir -p "$root/share" "$root/opt/klix"
echo klix-vm > "$root/etc/hostname"
# Neither documentation nor package lists are needed to run tests.
rm -rf "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/info" \
       "$root/var/lib/apt/lists"/* "$root/var/cache/apt"/*.bin "$root/var/cache/debconf"/*-old

step="disk image"
rm -f "$out/root.img"
mkfs.ext4 -q -F -L klixroot -d "$root" "$out/root.img" 4G > "$work/mkfs.log" 2>&1 \
  || { cat "$work/mkfs.log" >&2; fail "mkfs.ext4 -d"; }
safe_rm "$root"
stamp "disk image $(du -h "$out/root.img" | cut -f1) used"

# ---- Wine prefix: made once inside the machine and kept in the image --------
step="wine prefix"
share="$work/share"
rm -rf "$share" && mkdir -p "$share"
install -m 755 "$here/prepare-prefix.sh" "$share/job.sh"
install -m 644 "$here/wine-env.sh" "$share/wine-env.sh"
. "$here/qemu.sh"
rc=0
klix_vm_boot "$out" "$share" "${KLIX_VM_PREFIX_TIMEOUT:-900}" 0 "$work/prefix-console.log" || rc=$?
if [ "$rc" -ne 0 ] || [ "$(cat "$share/job.rc" 2>/dev/null)" != 0 ]; then
  tail -20 "$share/job.log" >&2 2>/dev/null || true
  tail -20 "$work/prefix-console.log" >&2 2>/dev/null || true
  fail "creating the Wine prefix in the machine (qemu exit $rc, job status '$(cat "$share/job.rc" 2>/dev/null)')"
fi
stamp "wine prefix"

step=finish
mkdir -p "$out/logs"
cp "$work"/*.log "$share/job.log" "$out/logs/" 2>/dev/null || true
safe_rm "$work"
touch "$out/ready"
stamp "image ready in $out"
