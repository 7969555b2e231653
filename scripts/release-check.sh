#!/usr/bin/env bash
# The release stage of the test command: makes the release bundles with
# scripts/release.sh and checks them as an integrator would take them.
#
#   bash scripts/release-check.sh      (after scripts/build.sh; test.sh runs it)
#
# Checks, each counted as one test:
#   make             release.sh builds the release flavour and writes the
#                    bundles and symbols packages of both widths
#   reproducible     a second run in fresh build trees elsewhere gives
#                    byte-identical zips
#   layout.winNN     the files (the station's in bin/, the test program in
#                    tool/), SHA256SUMS, VERSION, KLIX.env (every README key
#                    but the test builds' TEST section, all off), the API
#                    references (every export, the text block's layout), the
#                    diagram, module definitions, the samples' build lines
#   pe.winNN         version, description, file name, copyright (LICENSE.txt's),
#                    machine, zero time stamps, imports (Windows DLLs and
#                    siblings only), the Windows version the imports need
#                    against the subsystem and OS versions, a build id and no
#                    debug information, of every PE file; unsigned
#   hooks.winNN      the shipped DLLs hold none of the test hook's marks that
#                    the test build's hold, nor the release build (its
#                    symbols package) the test-only code's names
#   docs.winNN       the README for integrators (the project README's sections,
#                    no developer material, links, what to ship) and the
#                    papers (licence, changes, third-party notices against the
#                    link maps)
#   symbols.winNN    the symbols package: same build ids, stripped it gives the
#                    shipped files, an export's address reads back as its
#                    source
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
#   sample.winNN     every sample client built from the unpacked bundle alone
#                    with the mingw lines of its BUILD.txt (and bundle_probe.c),
#                    each importing just the DLLs its line links; they are
#                    placed with the bundle in build/<arch>/bin/bundle/, where
#                    release_bundle_tests runs them (64-bit: ctest under Wine;
#                    32-bit: the emulated machine)
#   sign             release.sh --sign with a throwaway self-signed certificate:
#                    every PE file verifies, the symbols still match; an
#                    unsigned file, or a signed one altered in its code, does
#                    not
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

release_again() {
  # Fresh build trees in another folder: whatever a build folder, a time of
  # day or an earlier build leaves in the files would show.
  rm -rf "$out/trees-b"
  bash scripts/release.sh --trees "$out/trees-b" --out "$out/b" || return 1
  local z rc=0
  for z in "KLIX-$version-win32.zip" "KLIX-$version-win32-symbols.zip" "KLIX-$version-win64.zip" \
           "KLIX-$version-win64-symbols.zip"; do
    if cmp "$out/a/$z" "$out/b/$z"; then
      echo "$z: identical ($(stat -c %s "$out/a/$z") bytes, sha256 $(sha256sum < "$out/a/$z" | cut -c1-16)...)"
    else
      echo "$z: the two runs differ"
      rc=1
    fi
  done
  rm -rf "$out/trees-b"
  return $rc
}
check reproducible release_again

# ---- each width's bundle --------------------------------------------------------
unpack() {  # unpack <zip> <folder>: the zip into a fresh folder outside the source tree
  rm -rf "$2" && mkdir -p "$2" && python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$1" "$2"
}
work=$(mktemp -d /tmp/klix-release-check.XXXXXX)
trap 'rm -rf "$work"' EXIT

build_samples() {  # build_samples <width> <bundle folder>
  local width=$1 bundle=$2 arch line exe deps dest n=0
  if [ "$width" = 32 ]; then arch=i686; else arch=x86_64; fi
  while IFS= read -r line; do
    exe=${line##* -o }
    echo "in sample/: $line"
    # The build line as it stands, in the unpacked bundle, with nothing else
    # in the environment than the tool path.
    ( cd "$bundle/sample" && env -i PATH=/usr/bin:/bin bash -c "$line -Werror" ) || return 1
    # The headers it used, other than the compiler's own, are the bundle's.
    deps=$(cd "$bundle/sample" && env -i PATH=/usr/bin:/bin bash -c "${line%% -L*} -MM" | tr -d '\\' | tr ' ' '\n' \
           | grep -v -e '^$' -e ':$')
    if echo "$deps" | grep -v -e '^[a-z_]*\.c$' -e '^sample_support\.h$' -e '^\.\./include/[A-Za-z_]*\.h$'; then
      echo "the build of $exe reached files outside the bundle (above)"
      return 1
    fi
    # It imports the DLLs its line links, and no other of the bundle's.
    python3 tests/release/check_bundle.py program "$bundle/sample/$exe" "$width" "$bundle" \
      $(echo "$line" | grep -o -e '-lKLIX[A-Za-z_]*' | sed 's/^-l//') || return 1
    n=$((n + 1))
  done < <(grep -E "^  $arch-w64-mingw32-gcc .* -o [a-z_]+\.exe" "$bundle/sample/BUILD.txt" | tr -d '\r' | sed 's/^  //')
  ((n >= 5)) || { echo "only $n mingw build lines in BUILD.txt"; return 1; }
  echo "$n sample clients built"
  # The probe of the run-time names, from the bundle's headers alone.
  ( cd "$bundle/sample" && env -i PATH=/usr/bin:/bin "$arch-w64-mingw32-gcc" -std=c99 -Wall -Wextra -Werror \
      -I../include "$root/tests/release/bundle_probe.c" -o bundle_probe.exe ) || return 1
  # For the runs under Wine and in the emulated machine.
  dest="$root/build/$arch/bin/bundle"
  rm -rf "$dest"
  mkdir -p "$dest"
  cp -r "$bundle/bin" "$bundle/tool" "$bundle/simulator" "$bundle/lib" "$bundle/sample" "$dest/"
  echo "placed in $dest"
}

for width in 32 64; do
  name="KLIX-$version-win$width"
  if [ "$width" = 32 ]; then arch=i686; else arch=x86_64; fi
  bundle="$work/unpacked/$name"
  if ! unpack "$out/a/$name.zip" "$work/unpacked" || ! unpack "$out/a/$name-symbols.zip" "$work/symbols"; then
    echo "  cannot unpack $name.zip or its symbols"; failed=$((failed + 1)); continue
  fi
  check "layout.win$width" python3 tests/release/check_bundle.py layout "$bundle" "$width" "$root" "$out/a/$name.zip"
  check "pe.win$width" python3 tests/release/check_bundle.py pe "$bundle" "$width" "$version"
  check "hooks.win$width" python3 tests/release/check_bundle.py hooks "$bundle" "$width" "$root/build/$arch/bin" \
    "$work/symbols/$name-symbols"
  check "docs.win$width" python3 tests/release/check_docs.py "$bundle" "$width" "$root" "$root/build/release-$arch/bin"
  check "symbols.win$width" python3 tests/release/check_symbols.py "$bundle" "$work/symbols/$name-symbols" "$width"
  check "msvc-lib.win$width" python3 tests/release/check_bundle.py msvc "$bundle" "$width" "$root" "$work/msvc$width"
  check "sample.win$width" build_samples "$width" "$bundle"
  mv "$work/unpacked/$name" "$work/$name"
  mv "$work/symbols/$name-symbols" "$work/$name-symbols"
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
    unpack "$d/dist/$z-symbols.zip" "$d/symbols$width" || return 1
    python3 tests/release/check_symbols.py "$d/unpacked$width/$z" "$d/symbols$width/$z-symbols" "$width" --signed \
      || rc=1
    for f in bin/KLIXu.dll bin/KLIX_PD.dll tool/KLIX_PD_Tool.exe simulator/IBScanUltimate.dll; do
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
    # One byte changed in the code of a signed file: its signature fails.
    cp "$d/unpacked$width/$z/bin/KLIX_PD.dll" "$d/altered.dll"
    at=$(python3 -c 'import sys; sys.path.insert(0, "scripts/release"); import pe
p = pe.PE(sys.argv[1]); print(next(s[3] for s in p.sections if s[0] == ".text") + 100)' "$d/altered.dll")
    python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2]))
f.write(bytes([b[0] ^ 0xFF]))' "$d/altered.dll" "$at"
    if cmp -s "$d/altered.dll" "$d/unpacked$width/$z/bin/KLIX_PD.dll"; then
      echo "win$width: the altered copy is not altered"; rc=1
    elif osslsigncode verify -CAfile "$d/cert.pem" -in "$d/altered.dll" > /dev/null 2>&1; then
      echo "win$width: KLIX_PD.dll with byte $at of its code altered passes verification"; rc=1
    else
      echo "win$width: KLIX_PD.dll with byte $at of its code altered fails verification"
    fi
  done
  return $rc
}
check sign check_sign

finish
}
