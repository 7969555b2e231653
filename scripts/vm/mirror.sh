# Sourced. The Debian mirror and release of this machine's own apt sources,
# so that no script names a mirror of its own.
#
#   klix_debian_mirror     prints the mirror's URL (KLIX_VM_MIRROR wins);
#                          fails when the sources name none
#   klix_debian_suite      prints the release's code name (bookworm)
klix_debian_mirror() {
  if [ -n "${KLIX_VM_MIRROR:-}" ]; then
    echo "${KLIX_VM_MIRROR%/}"
    return 0
  fi
  local m
  # deb822 files: the first http(s) URI of a Debian archive (not its security one).
  m=$(sed -n 's/^URIs:[[:space:]]*\(http[^[:space:]]*\/debian\)\/\{0,1\}[[:space:]]*$/\1/p' \
        /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  # One-line sources, options in brackets allowed.
  [ -n "$m" ] || m=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) { if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; continue }
                       if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit } break } }')
  [ -n "$m" ] || return 1
  echo "${m%/}"
}

klix_debian_suite() {
  local s
  s=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  echo "${s:-bookworm}"
}
