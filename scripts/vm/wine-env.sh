# Environment of every Wine process in the machine (sourced there from the
# shared folder): one win32 prefix kept in the image, no debug channels, no
# Mono or Gecko installers.
export WINEARCH=win32
export WINEPREFIX=/opt/klix/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8
