#!/usr/bin/env bash
# Makes the release bundles an integrator takes, and their symbols packages,
# per width:
#   dist/KLIX-<version>-win32.zip, dist/KLIX-<version>-win32-symbols.zip,
#   dist/KLIX-<version>-win64.zip, dist/KLIX-<version>-win64-symbols.zip
# (see the README, "For integrators"). Sets up what it needs, builds the
# release flavour of the deliverables (no test hooks) in build/release-<arch>,
# stages bin/, tool/, simulator/, include/, lib/, sample/, docs/, the README,
# the papers, SHA256SUMS and VERSION, and packs them reproducibly: the same
# commit gives the same bytes, wherever it is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'EOF'
usage: bash scripts/release.sh [options]

Builds the release flavour of both widths and writes
dist/KLIX-<version>-win32.zip and -win64.zip with their symbols packages
-win32-symbols.zip and -win64-symbols.zip (the version is the one in the file
VERSION).

options:
  --sign PFX             sign every PE file (DLLs and programs) with the
                         Authenticode certificate and key in the PKCS#12 file
  --sign-pass-file FILE  the PFX's password is the first line of FILE
                         (default: no password)
  --out DIR              write the zips to DIR (default dist)
  --width 32|64          only the bundle of that width (default both)
  --trees DIR            the release build trees are DIR/release-<arch>
                         (default build)
  --no-build             use the existing release build trees as they are
  --help                 this text

Unsigned unless --sign is given. The zips' bytes depend only on the commit:
file times are the commit's time (or SOURCE_DATE_EPOCH when set).
EOF
}

fail() { echo "release: $*" >&2; exit 1; }

sign_pfx=""
pass_file=""
out="$root/dist"
trees="$root/build"
build=1
widths=(32 64)
while (($#)); do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --no-build) build=0 ;;
    --sign|--sign-pass-file|--out|--width|--trees)
      (($# >= 2)) && [ -n "$2" ] || fail "option $1 needs a value"
      case "$1" in
        --sign) sign_pfx=$(realpath -m "$2") ;;
        --sign-pass-file) pass_file=$(realpath -m "$2") ;;
        --out) out=$(realpath -m "$2") ;;
        --trees) trees=$(realpath -m "$2") ;;
        --width) [[ "$2" =~ ^(32|64)$ ]] || fail "--width takes 32 or 64, not '$2'"; widths=("$2") ;;
      esac
      shift ;;
    *) fail "unknown option '$1' (see --help)" ;;
  esac
  shift
done
[ -z "$sign_pfx" ] || [ -f "$sign_pfx" ] || fail "no certificate file $sign_pfx"
[ -z "$pass_file" ] || [ -f "$pass_file" ] || fail "no password file $pass_file"
[ -z "$pass_file" ] || [ -n "$sign_pfx" ] || fail "--sign-pass-file needs --sign"

cd "$root"
t0=$(date +%s)

# ---- what the release needs ------------------------------------------------
bash scripts/setup.sh || fail "setup failed"
pkgs=(llvm fonts-dejavu-core imagemagick python3)
[ -n "$sign_pfx" ] && pkgs+=(osslsigncode)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "release: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null \
    || fail "apt-get install ${missing[*]} failed"
fi
fontdir=/usr/share/fonts/truetype/dejavu
fonts="$fontdir/DejaVuSans.ttf,$fontdir/DejaVuSans-Bold.ttf,$fontdir/DejaVuSans-Oblique.ttf"

# ---- version and time ---------------------------------------------------------
version=$(head -n1 VERSION | tr -d '\r')
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "VERSION must hold one version a.b.c.d, not '$version'"
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || fail "no git commit: set SOURCE_DATE_EPOCH"
fi
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH must be seconds since 1970"
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: note: the working tree has uncommitted changes; the bundle is not commit $commit's"
fi

# ---- build ------------------------------------------------------------------
# The release flavour in trees of its own: the tests' trees keep their hooks.
products=(KLIXu KLIX_PD KLIX_PD_Tool IBScanUltimate)
if ((build)); then
  for width in "${widths[@]}"; do
    if [ "$width" = 32 ]; then arch=i686; else arch=x86_64; fi
    tree="$trees/release-$arch"
    echo "== build $tree (${products[*]})"
    if ! grep -qs '^KLIX_RELEASE_BUILD:BOOL=ON' "$tree/CMakeCache.txt"; then
      rm -rf "$tree"
      cmake -S "$root" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
        -DKLIX_TESTS=OFF -DKLIX_RELEASE_BUILD=ON >/dev/null || fail "configuring $tree failed"
    fi
    cmake --build "$tree" -j "${KLIX_JOBS:-$(nproc)}" --target "${products[@]}" >/dev/null \
      || fail "building $tree failed (run: cmake --build $tree)"
  done
fi

# ---- one bundle per width ---------------------------------------------------
mkdir -p "$out"
zips=()
# Each PE file: where it goes in the bundle (and in the symbols package).
pe_files=(bin/KLIXu.dll bin/KLIX_PD.dll tool/KLIX_PD_Tool.exe simulator/IBScanUltimate.dll)
for width in "${widths[@]}"; do
  if [ "$width" = 32 ]; then arch=i686; machine=i386; kill_at=(-k); else arch=x86_64; machine=i386:x86-64; kill_at=(); fi
  tb=$(date +%s)
  tree="$trees/release-$arch"
  bin="$tree/bin"
  name="KLIX-$version-win$width"
  stage="$root/build/release/$name"
  symbols="$root/build/release/$name-symbols"
  echo "== $name"
  for f in "${pe_files[@]}"; do
    [ -f "$bin/$(basename "$f")" ] || fail "no $bin/$(basename "$f") (build first, or drop --no-build)"
  done
  rm -rf "$stage" "$symbols"
  mkdir -p "$stage/bin" "$stage/tool" "$stage/simulator" "$stage/lib"
  # The release build's files without their debug information; the files
  # with it go into the symbols package. strip writes a new PE time stamp:
  # SOURCE_DATE_EPOCH=0 makes it 0, as the linker's is.
  for f in "${pe_files[@]}"; do
    mkdir -p "$symbols/$(dirname "$f")"
    cp "$bin/$(basename "$f")" "$symbols/$f"
    SOURCE_DATE_EPOCH=0 "$arch-w64-mingw32-strip" --strip-all -o "$stage/$f" "$symbols/$f" \
      || fail "strip $f ($width-bit) failed"
  done

  python3 scripts/release/stage.py --root "$root" --build "$tree" --stage "$stage" --symbols "$symbols" \
    --width "$width" --version "$version" --fonts "$fonts" || fail "staging $name failed"

  # Import libraries for both toolchains from the module definitions.
  for dll in KLIXu KLIX_PD; do
    ( cd "$stage/lib" &&
      "$arch-w64-mingw32-dlltool" "${kill_at[@]}" -d "$dll.def" -l "lib$dll.a" -D "$dll.dll" --temp-prefix "$dll" &&
      llvm-dlltool -m "$machine" "${kill_at[@]}" -d "$dll.def" -l "$dll.lib" -D "$dll.dll" ) \
      || fail "import libraries of $dll ($width-bit) failed"
  done

  if [ -n "$sign_pfx" ]; then
    pw=$(mktemp)
    if [ -n "$pass_file" ]; then head -n1 "$pass_file" > "$pw"; fi
    for f in "${pe_files[@]}"; do
      osslsigncode sign -pkcs12 "$sign_pfx" -readpass "$pw" -h sha256 -n "KLIX $version" \
        -in "$stage/$f" -out "$stage/$f.signed" >/dev/null || { rm -f "$pw"; fail "signing $f failed"; }
      mv "$stage/$f.signed" "$stage/$f"
    done
    rm -f "$pw"
    echo "  signed ${#pe_files[@]} PE files"
  fi

  for pack in "$stage" "$symbols"; do
    python3 scripts/release/pack.py "$pack" "$out/$(basename "$pack").zip" "$SOURCE_DATE_EPOCH" \
      || fail "packing $(basename "$pack") failed"
    zips+=("$(basename "$pack").zip")
    echo "  $out/$(basename "$pack").zip ($(stat -c %s "$out/$(basename "$pack").zip") bytes)"
  done
  echo "  $name: $(( $(date +%s) - tb )) s"
done
( cd "$out" && sha256sum "${zips[@]}" > SHA256SUMS )
echo "release: KLIX $version (commit $commit) -> $out in $(( $(date +%s) - t0 )) s"
