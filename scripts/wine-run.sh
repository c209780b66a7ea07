#!/usr/bin/env bash
# Runs a Windows program under Wine: quietly, within a time limit, in the
# prefix named by WINEPREFIX (the caller's default prefix otherwise).
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec timeout --kill-after=10 "${SHADELIFT_WINE_TIMEOUT:-900}" "$wine" "$@"
