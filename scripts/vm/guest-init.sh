#!/bin/sh
# The machine's init (kernel argument init=): no service manager. Mounts the
# host's shared folder (9p, tag "klix") on /share, runs /share/job.sh with its
# output in /share/job.log, writes its exit status to /share/job.rc and powers
# the machine off. Wine never writes to the serial console: its output is full
# of escape codes, so everything goes to files on the share.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs -o mode=1777 shm /dev/shm
mount -t tmpfs -o mode=1777 tmp /tmp
hostname klix-vm 2>/dev/null || true
echo "klix-vm: init at $(cut -d' ' -f1 /proc/uptime) s"
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none klix /share; then
  if [ -f /share/job.sh ]; then
    /bin/bash /share/job.sh > /share/job.log 2>&1 < /dev/null
    echo $? > /share/job.rc
  else
    echo 127 > /share/job.rc
  fi
  echo "klix-vm: job ended with status $(cat /share/job.rc) at $(cut -d' ' -f1 /proc/uptime) s"
  sync
  umount /share
else
  echo "klix-vm: cannot mount the shared folder (9p tag klix)"
fi
sync
echo o > /proc/sysrq-trigger
sleep 10
