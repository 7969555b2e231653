# Sourced by the scripts that run Windows programs: an X display (Xvfb), a
# Wine prefix and one persistent wineserver for the whole run. klix_env_stop
# ends what klix_env_start started; nothing is left running.
#
# Environment: KLIX_CACHE (default ~/.cache/klix) holds the prefix;
# WINEPREFIX and DISPLAY may be set to use others.
#
# Stations run Korean Windows. Every Wine process here runs in the Korean
# locale (scripts/wine-run.sh and klix_wine set LANG and LC_ALL for it), so
# Windows' system code page is 949 as on a station: texts of the "A"
# functions, and the overlay texts the scanner library draws, are read as
# Korean. Only Wine's processes get the locale; the scripts' own tools keep
# the caller's. scripts/setup.sh generates the locale.
export KLIX_WINE_LOCALE="${KLIX_WINE_LOCALE:-ko_KR.UTF-8}"

# Runs a program of Wine's own (wineboot, reg, cmd) in the Korean locale.
klix_wine() {
  LANG="$KLIX_WINE_LOCALE" LC_ALL="$KLIX_WINE_LOCALE" /usr/lib/wine/wine64 "$@"
}

# True when the system has the locale Wine runs in.
klix_wine_locale_ok() {
  local want
  want=$(printf '%s' "$KLIX_WINE_LOCALE" | tr 'A-Z' 'a-z' | sed 's/utf-8$/utf8/')
  locale -a 2>/dev/null | tr 'A-Z' 'a-z' | grep -qx "$want"
}

klix_env_start() {
  export KLIX_CACHE="${KLIX_CACHE:-$HOME/.cache/klix}"
  export WINEPREFIX="${WINEPREFIX:-$KLIX_CACHE/wineprefix64}"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  mkdir -p "$KLIX_CACHE"
  if ! klix_wine_locale_ok; then
    echo "wine: the locale $KLIX_WINE_LOCALE is missing, so Windows' code page would not be Korean;" \
         "run scripts/setup.sh (as root) first" >&2
    return 1
  fi
  KLIX_STARTED_XVFB=""
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    local n
    for n in $(seq 90 140); do
      [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      KLIX_STARTED_XVFB=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 1 50); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.1
      done
      break
    done
  fi
  if [ ! -f "$WINEPREFIX/.klix-ready" ]; then
    echo "wine: creating prefix $WINEPREFIX (once)"
    rm -rf "$WINEPREFIX"
    klix_wine wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.klix-ready"
  fi
  if [ ! -f "$WINEPREFIX/.klix-settings-2" ]; then
    # A crashing test program ends at once instead of waiting for Wine's debugger.
    klix_wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d "" /f </dev/null >/dev/null 2>&1 || true
    klix_wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Auto /t REG_SZ /d 0 /f </dev/null >/dev/null 2>&1 || true
    # Hangul in window texts: Wine's Korean font names map to the Nanum fonts.
    local f
    for f in Gulim Dotum Batang "Malgun Gothic"; do
      klix_wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
        /v "$f" /t REG_SZ /d NanumGothic /f </dev/null >/dev/null 2>&1 || true
    done
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.klix-settings-2"
  fi
  /usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
  # The first Wine process of a session starts Wine's background services,
  # which would hold a pipe of the caller open (ctest's test discovery reads
  # one): start them here, with no pipe attached.
  # Its first run in the Korean locale also brings the prefix's locale
  # settings up to date.
  klix_wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # The COM service too, which the image encoder's first use would start.
  klix_wine net start rpcss </dev/null >/dev/null 2>&1 || true
  trap klix_env_stop EXIT
}

klix_env_stop() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  if [ -n "${KLIX_STARTED_XVFB:-}" ]; then
    kill "$KLIX_STARTED_XVFB" >/dev/null 2>&1 || true
    wait "$KLIX_STARTED_XVFB" 2>/dev/null || true
    KLIX_STARTED_XVFB=""
  fi
}
