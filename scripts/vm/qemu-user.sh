# Sourced. QEMU's user-mode emulator for i386 programs, and its registration
# with the kernel (binfmt_misc) for the time of one stage.
#
#   klix_qemu_user_fetch <cache-dir>
#       Puts the static qemu-i386 of Debian's qemu-user package (version 8 or
#       later: the 7.2 of bookworm spends about a minute of processor time on
#       every Wine start) into <cache-dir>/qemu-user-<version>/ with the link
#       i386-binfmt-P beside it, and sets KLIX_QEMU_DIR. The package comes
#       from the newest of the host release and its backports, on the host's
#       own mirror, through an apt configuration of its own under
#       <cache-dir>/apt-user: it is unpacked only, never installed.
#   klix_binfmt_register
#       Registers i386 ELF programs to run through $KLIX_QEMU_DIR's
#       i386-binfmt-P (flags POCF: the interpreter is opened now, so it works
#       inside a chroot; the program's argv[0] is kept, which QEMU sees from
#       the "-binfmt-P" name) under a name of this process
#       (KLIX_BINFMT_NAME); mounts binfmt_misc when it is not.
#   klix_binfmt_unregister
#       Removes that registration again (the caller's EXIT trap).
klix_qemu_user_fetch() {
  local cache=$1 here mirror suite conf best="" ver="" s v
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  . "$here/mirror.sh"
  mirror=$(klix_debian_mirror) || { echo "qemu-user: the apt sources name no Debian mirror" >&2; return 1; }
  suite=$(klix_debian_suite)
  conf="$cache/apt-user"
  mkdir -p "$conf/lists/partial" "$conf/cache/archives/partial" "$conf/dl"
  printf 'deb %s %s main\ndeb %s %s-backports main\n' "$mirror" "$suite" "$mirror" "$suite" > "$conf/sources.list"
  : > "$conf/status"
  local apt=(-o "Dir::Etc::SourceList=$conf/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o "Dir::State::Lists=$conf/lists" -o "Dir::Cache=$conf/cache" -o "Dir::State::Status=$conf/status"
             -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  # A finished unpack of a version the lists offered before is used as it is.
  for s in "$cache"/qemu-user-*/ready; do
    [ -f "$s" ] && best=$(dirname "$s")
  done
  if ! apt-get "${apt[@]}" -qq update >/dev/null 2>&1; then
    [ -n "$best" ] && { KLIX_QEMU_DIR=$best; return 0; }
    echo "qemu-user: apt-get update of $suite and $suite-backports from $mirror failed" >&2
    return 1
  fi
  ver=$(apt-cache "${apt[@]}" madison qemu-user 2>/dev/null | awk -F'|' '{gsub(/ /, "", $2); print $2}' |
        sort -V | tail -1)
  [ -n "$ver" ] || { echo "qemu-user: no qemu-user package in $suite or $suite-backports" >&2; return 1; }
  v=${ver#*:}
  if [ "${v%%.*}" -lt 8 ] 2>/dev/null; then
    echo "qemu-user: only version $ver is offered; 8 or later is needed (7.2 takes about a minute per Wine start)" >&2
    return 1
  fi
  KLIX_QEMU_DIR="$cache/qemu-user-${v//[^A-Za-z0-9.+-]/_}"
  [ -f "$KLIX_QEMU_DIR/ready" ] && return 0
  rm -rf "$KLIX_QEMU_DIR" "$conf/dl"/* && mkdir -p "$KLIX_QEMU_DIR/x"
  ( cd "$conf/dl" && apt-get "${apt[@]}" -qq download "qemu-user=$ver" >/dev/null 2>&1 ) \
    || { echo "qemu-user: apt-get download qemu-user=$ver failed" >&2; return 1; }
  dpkg-deb -x "$conf/dl"/qemu-user_*.deb "$KLIX_QEMU_DIR/x" || { echo "qemu-user: unpacking failed" >&2; return 1; }
  mv "$KLIX_QEMU_DIR/x/usr/bin/qemu-i386" "$KLIX_QEMU_DIR/qemu-i386" &&
    mv "$KLIX_QEMU_DIR/x/usr/share/qemu/binfmt.d/qemu-i386.conf" "$KLIX_QEMU_DIR/qemu-i386.conf" &&
    ln -s qemu-i386 "$KLIX_QEMU_DIR/i386-binfmt-P" ||
    { echo "qemu-user: the package has no static qemu-i386 and binfmt rule" >&2; return 1; }
  rm -rf "$KLIX_QEMU_DIR/x" "$conf/dl"/*
  "$KLIX_QEMU_DIR/qemu-i386" --version | head -1 > "$KLIX_QEMU_DIR/version" || return 1
  touch "$KLIX_QEMU_DIR/ready"
}

KLIX_BINFMT=/proc/sys/fs/binfmt_misc
KLIX_BINFMT_NAME=""

klix_binfmt_register() {
  local rule magic mask name="klix-i386-$$"
  if [ ! -e "$KLIX_BINFMT/register" ]; then
    mount -t binfmt_misc binfmt_misc "$KLIX_BINFMT" 2>/dev/null ||
      { echo "binfmt: binfmt_misc cannot be mounted on $KLIX_BINFMT (root and a kernel with binfmt_misc are needed)" >&2; return 1; }
  fi
  [ "$(cat "$KLIX_BINFMT/status")" = enabled ] || { echo "binfmt: binfmt_misc is disabled" >&2; return 1; }
  # The magic and mask of the package's own rule: i386 ELF executables.
  rule=$(cat "$KLIX_QEMU_DIR/qemu-i386.conf")
  magic=$(echo "$rule" | cut -d: -f5)
  mask=$(echo "$rule" | cut -d: -f6)
  [ -e "$KLIX_BINFMT/$name" ] && echo -1 > "$KLIX_BINFMT/$name"
  printf ':%s:M::%s:%s:%s:POCF' "$name" "$magic" "$mask" "$KLIX_QEMU_DIR/i386-binfmt-P" > "$KLIX_BINFMT/register" ||
    { echo "binfmt: registering $name failed" >&2; return 1; }
  KLIX_BINFMT_NAME=$name
}

klix_binfmt_unregister() {
  if [ -n "$KLIX_BINFMT_NAME" ] && [ -e "$KLIX_BINFMT/$KLIX_BINFMT_NAME" ]; then
    echo -1 > "$KLIX_BINFMT/$KLIX_BINFMT_NAME" || true
  fi
  KLIX_BINFMT_NAME=""
}
