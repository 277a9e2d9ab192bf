# Sourced by the scripts that run Windows programs. Sets WINE and WINESERVER (exported) to the
# ones given in the environment, else to Debian's wine64 package's (/usr/lib/wine/wine64 and
# /usr/lib/wine/wineserver64, which it puts on no PATH), else to wine64 or wine and wineserver
# on the PATH. Fails with a line on stderr when there is none.
find_wine() {
  local candidate
  if [ -z "${WINE:-}" ]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" \
                     "$(command -v wine || true)"; do
      if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        WINE=$candidate
        break
      fi
    done
  fi
  if [ -z "${WINESERVER:-}" ] && [ -n "${WINE:-}" ]; then
    # The server that belongs to that Wine: beside it first.
    for candidate in "${WINE%64}server64" "$(dirname "$WINE")/wineserver" \
                     "$(command -v wineserver64 || true)" "$(command -v wineserver || true)"; do
      if [ -n "$candidate" ] && [ -x "$candidate" ] && [ ! -d "$candidate" ]; then
        WINESERVER=$candidate
        break
      fi
    done
  fi
  if [ -z "${WINE:-}" ] || [ -z "${WINESERVER:-}" ]; then
    echo "no Wine found (package wine64: /usr/lib/wine/wine64, or wine and wineserver on the PATH)" >&2
    return 1
  fi
  export WINE WINESERVER
}
