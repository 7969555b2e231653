# Environment of every Wine process in the machine (sourced there from the
# shared folder): one win32 prefix kept in the image, no debug channels, no
# Mono or Gecko installers, the Korean locale.
export WINEARCH=win32
export WINEPREFIX=/opt/klix/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Stations run Korean Windows: in the Korean locale Windows' system code page
# is 949, as on a station (the image generates the locale).
export LANG=ko_KR.UTF-8
export LC_ALL=ko_KR.UTF-8
