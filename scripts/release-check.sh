#!/usr/bin/env bash
# The release stage of the test command: makes the release bundles with
# scripts/release.sh and checks them as an integrator would take them.
#
#   bash scripts/release-check.sh      (after scripts/build.sh; test.sh runs it)
#
# Checks, each counted as one test:
#   make             release.sh writes both zips
#   reproducible     a second run, after the deliverables were linked and their
#                    version resources compiled again, gives byte-identical zips
#   layout.winNN     the files, SHA256SUMS, VERSION, KLIX.env (every README key,
#                    all off), docs (README user sections, API entries of every
#                    export, the diagram), module definitions
#   pe.winNN         version, description, file name, machine, zero time
#                    stamps and imports (Windows DLLs and siblings only) of
#                    every PE file; unsigned
#   headers          the public headers as C89, C99, C11, C++98, C++11, C++17
#                    with mingw gcc and clang on both widths, -Wall -Wextra
#                    -pedantic, no warning; in Microsoft mode (clang) as C and
#                    C++ without any Windows header; they include nothing but
#                    the C library's stddef.h and stdint.h; a client that
#                    includes winsock2.h and windows.h after them and uses
#                    std::min / std::max (tests/release/header_client.*); no
#                    mingw-only construct
#   msvc-lib.winNN   an object made by clang in Microsoft mode calling every
#                    plain-named export, linked by lld-link /nodefaultlib
#                    against the bundle's .lib files alone: its imports are
#                    exactly the DLLs' exported names
#   sample.winNN     the sample built from the unpacked bundle alone with the
#                    mingw line of its BUILD.txt (and bundle_probe.c); both are
#                    placed with the bundle in build/<arch>/bin/bundle/, where
#                    release_bundle_tests runs them (64-bit: ctest under Wine;
#                    32-bit: the emulated machine)
#   sign             release.sh --sign with a throwaway self-signed certificate:
#                    every PE file verifies; an unsigned or altered file does not
# Writes build/release-check/summary.txt ("<passed> <failed>") and prints
# "release checks: N passed, M failed" with the time of each check.
set -uo pipefail
{
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="$root/build/release-check"
t0=$(date +%s)
rm -rf "$out"
mkdir -p "$out/logs"
passed=0
failed=0
failed_names=()

finish() {
  echo "$passed $failed" > "$out/summary.txt"
  echo "release checks: $passed passed, $failed failed ($(( $(date +%s) - t0 )) s)"
  ((failed == 0))
  exit $?
}

# check <name> <command...>: runs one check, its output kept in logs/<name>.log.
check() {
  local name=$1; shift
  local t=$(date +%s) rc
  "$@" > "$out/logs/$name.log" 2>&1
  rc=$?
  if ((rc == 0)); then
    passed=$((passed + 1))
    printf '  %-18s PASS  %4d s\n' "$name" $(( $(date +%s) - t ))
    grep '^  note:' "$out/logs/$name.log" | sort -u | sed 's/^/    /'
  else
    failed=$((failed + 1))
    failed_names+=("$name")
    printf '  %-18s FAIL  %4d s   (log: %s)\n' "$name" $(( $(date +%s) - t )) "$out/logs/$name.log"
    tail -n 40 "$out/logs/$name.log" | sed 's/^/    | /'
  fi
  return $rc
}

# ---- host packages ----------------------------------------------------------
pkgs=(clang lld llvm openssl osslsigncode)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "release checks: installing ${missing[*]}"
  if ! { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
    echo "release checks: apt-get install ${missing[*]} failed"
    failed=1
    finish
  fi
fi

version=$(head -n1 VERSION | tr -d '\r')
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
echo "release checks: KLIX $version"

# ---- make, and make again ---------------------------------------------------
check make bash scripts/release.sh --out "$out/a" || { echo "release checks: no bundle, nothing more to check"; finish; }

relink_and_release() {
  # The deliverables linked and their version resources compiled anew, so
  # that a time of day in either would show.
  local arch f
  for arch in x86_64 i686; do
    for f in KLIXu.dll KLIX_PD.dll KLIX_PD_Tool.exe IBScanUltimate.dll; do
      rm -f "build/$arch/bin/$f"
    done
    find "build/$arch/sdk/CMakeFiles/KLIXu.dir" "build/$arch/capture/CMakeFiles/KLIX_PD.dir" \
      "build/$arch/tool/CMakeFiles/KLIX_PD_Tool.dir" "build/$arch/simulator/CMakeFiles/IBScanUltimate.dir" \
      -name '*.rc.res' -delete
  done
  sleep 1
  bash scripts/release.sh --out "$out/b" || return 1
  local z rc=0
  for z in "KLIX-$version-win32.zip" "KLIX-$version-win64.zip"; do
    if cmp "$out/a/$z" "$out/b/$z"; then
      echo "$z: identical ($(stat -c %s "$out/a/$z") bytes, sha256 $(sha256sum < "$out/a/$z" | cut -c1-16)...)"
    else
      echo "$z: the two runs differ"
      rc=1
    fi
  done
  return $rc
}
check reproducible relink_and_release

# ---- each width's bundle --------------------------------------------------------
unpack() {  # unpack <zip> <folder>: the zip into a fresh folder outside the source tree
  rm -rf "$2" && mkdir -p "$2" && python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"
}
work=$(mktemp -d /tmp/klix-release-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

build_sample() {  # build_sample <width> <bundle folder>
  local width=$1 bundle=$2 arch line dest
  if [ "$width" = 32 ]; then arch=i686; else arch=x86_64; fi
  line=$(grep -E "^  $arch-w64-mingw32-gcc .*klix_sample\.c" "$bundle/sample/BUILD.txt" | tr -d '\r')
  [ -n "$line" ] || { echo "no mingw build line in BUILD.txt"; return 1; }
  echo "in sample/: $line"
  # The build line as it stands, in the unpacked bundle, with nothing else in
  # the environment than the tool path.
  ( cd "$bundle/sample" && env -i PATH=/usr/bin:/bin bash -c "$line -Werror" ) || return 1
  # The headers it used, other than the compiler's own, are the bundle's.
  local deps
  deps=$(cd "$bundle/sample" && env -i PATH=/usr/bin:/bin bash -c "${line%% -o *} -MM" | tr -d '\\' | tr ' ' '\n' \
         | grep -v -e '^$' -e ':$')
  echo "headers used: $(echo $deps)"
  if echo "$deps" | grep -v -e '^klix_sample\.c$' -e '^\.\./include/[A-Za-z_]*\.h$'; then
    echo "the sample build reached files outside the bundle (above)"
    return 1
  fi
  python3 tests/release/check_bundle.py program "$bundle/sample/klix_sample.exe" "$width" "$bundle" || return 1
  # The probe of the run-time names, from the bundle's headers alone.
  ( cd "$bundle/sample" && env -i PATH=/usr/bin:/bin "$arch-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror \
      -I../include "$root/tests/release/bundle_probe.c" -o bundle_probe.exe ) || return 1
  # For the runs under Wine and in the emulated machine.
  dest="$root/build/$arch/bin/bundle"
  rm -rf "$dest"
  mkdir -p "$dest"
  cp -r "$bundle/bin" "$bundle/simulator" "$bundle/lib" "$bundle/sample" "$dest/"
  echo "placed in $dest"
}

for width in 32 64; do
  name="KLIX-$version-win$width"
  bundle="$work/unpacked/$name"
  if ! unpack "$out/a/$name.zip" "$work/unpacked"; then
    echo "  cannot unpack $name.zip"; failed=$((failed + 1)); continue
  fi
  check "layout.win$width" python3 tests/release/check_bundle.py layout "$bundle" "$width" "$root" "$out/a/$name.zip"
  check "pe.win$width" python3 tests/release/check_bundle.py pe "$bundle" "$width" "$version"
  check "msvc-lib.win$width" python3 tests/release/check_bundle.py msvc "$bundle" "$width" "$root" "$work/msvc$width"
  check "sample.win$width" build_sample "$width" "$bundle"
  mv "$work/unpacked/$name" "$work/$name"
done

# ---- the public headers --------------------------------------------------------------
check headers python3 tests/release/check_headers.py "$work/KLIX-$version-win32/include"

# ---- signing ------------------------------------------------------------------
check_sign() {
  local d="$work/sign" f z rc=0
  mkdir -p "$d"
  # A throwaway code-signing certificate, made for this check only.
  openssl rand -hex 16 > "$d/pass.txt"
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -keyout "$d/key.pem" -out "$d/cert.pem" \
    -subj "/CN=KLIX release check (throwaway)" -addext "keyUsage=critical,digitalSignature" \
    -addext "extendedKeyUsage=codeSigning" 2>/dev/null || return 1
  openssl pkcs12 -export -inkey "$d/key.pem" -in "$d/cert.pem" -out "$d/test.pfx" \
    -passout "file:$d/pass.txt" || return 1
  bash scripts/release.sh --no-build --sign "$d/test.pfx" --sign-pass-file "$d/pass.txt" --out "$d/dist" || return 1
  for width in 32 64; do
    z="KLIX-$version-win$width"
    unpack "$d/dist/$z.zip" "$d/unpacked$width" || return 1
    python3 tests/release/check_bundle.py pe "$d/unpacked$width/$z" "$width" "$version" --signed || rc=1
    for f in bin/KLIXu.dll bin/KLIX_PD.dll bin/KLIX_PD_Tool.exe simulator/IBScanUltimate.dll; do
      if osslsigncode verify -CAfile "$d/cert.pem" -in "$d/unpacked$width/$z/$f" > "$d/verify.log" 2>&1; then
        echo "win$width $f: signature verified"
      else
        echo "win$width $f: signature does NOT verify"; cat "$d/verify.log"; rc=1
      fi
    done
    # The verification can fail: an unsigned file, and a signed one altered.
    if osslsigncode verify -CAfile "$d/cert.pem" -in "$work/$z/bin/KLIXu.dll" > /dev/null 2>&1; then
      echo "win$width: the unsigned KLIXu.dll passes verification"; rc=1
    fi
    cp "$d/unpacked$width/$z/bin/KLIX_PD.dll" "$d/altered.dll"
    printf 'X' | dd of="$d/altered.dll" bs=1 seek=2000 conv=notrunc 2>/dev/null
    if osslsigncode verify -CAfile "$d/cert.pem" -in "$d/altered.dll" > /dev/null 2>&1; then
      echo "win$width: an altered signed KLIX_PD.dll passes verification"; rc=1
    fi
  done
  return $rc
}
check sign check_sign

finish
}
