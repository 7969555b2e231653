# Sourced. klix_vm_boot boots the machine of an image folder once:
#
#   klix_vm_boot <image-dir> <share-dir> <seconds> <snapshot 0|1> <console-log>
#
# The guest's init runs <share-dir>/job.sh and powers off. QEMU runs under
# `timeout --foreground` (killed 10 s after <seconds>) and is also killed when
# the calling script is interrupted, so it always ends. Returns QEMU's exit
# status, 124 when the time ran out. Software emulation (TCG, several threads):
# the default CPU model, as "-cpu max" breaks the guest kernel's 32-bit code.
klix_vm_boot() {
  local img=$1 share=$2 secs=$3 snap=$4 console=$5 rc=0
  local drive="file=$img/root.img,format=raw,if=virtio,cache=unsafe"
  local args=(-accel tcg,thread=multi -smp "${KLIX_VM_SMP:-2}" -m "${KLIX_VM_MEM:-3072}"
              -nodefaults -no-reboot -display none -monitor none
              -serial "file:$console"
              -kernel "$img/vmlinuz" -initrd "$img/initrd.img"
              -append "console=ttyS0 root=/dev/vda init=/sbin/klix-init panic=-1 quiet loglevel=3"
              -drive "$drive"
              -virtfs "local,path=$share,mount_tag=klix,security_model=none,id=klix")
  [ "$snap" = 1 ] && args+=(-snapshot)
  timeout --foreground -k 10 "$secs" qemu-system-x86_64 "${args[@]}" &
  KLIX_VM_PID=$!
  trap 'kill "$KLIX_VM_PID" 2>/dev/null; wait "$KLIX_VM_PID" 2>/dev/null; exit 130' INT TERM
  wait "$KLIX_VM_PID" || rc=$?
  trap - INT TERM
  KLIX_VM_PID=
  return "$rc"
}
