#!/bin/sh
# Runs a Windows program of the cross-build under wine, quietly, in a
# prefix of its own: WINEPREFIX when set (CI makes one per run), otherwise
# one kept in the build's temporary folder for the user's runs.
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="${TMPDIR:-/tmp}/selmask-wine-$(id -u)"
  export WINEPREFIX
fi
WINEDEBUG=-all
export WINEDEBUG
exec wine "$@"
