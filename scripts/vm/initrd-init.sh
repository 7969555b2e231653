#!/bin/sh
# The initrd's init: loads the virtio, ext4 and 9p modules, mounts the root
# file system (read-write: runs use QEMU's -snapshot, so the image file is
# never changed by them) and hands over to the init named by "init=".
export PATH=/bin
mkdir -p /proc /sys /dev /newroot
mount -t proc proc /proc
mount -t devtmpfs dev /dev
for m in $(cat /modules.order); do
  insmod "/lib/modules/$m.ko" || echo "initrd: insmod $m failed"
done
i=0
while [ ! -b /dev/vda ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
if ! mount -t ext4 -o rw,noatime /dev/vda /newroot; then
  echo "initrd: cannot mount the root file system /dev/vda"
  poweroff -f
fi
init=/sbin/klix-init
for a in $(cat /proc/cmdline); do
  case "$a" in init=*) init=${a#init=} ;; esac
done
mount --move /dev /newroot/dev
umount /proc
exec switch_root /newroot "$init"
