# A Wine session for the Windows tests: an X server of its own under Xvfb and
# a private 64-bit Wine prefix. Sourced by scripts/test-windows and by the
# scripts beside this file.
#
# Wine runs without any Linux capability (as root, too): the file system then
# checks permissions as Windows would, and a read-only file cannot be opened
# for writing, where root would be let through.

WINE64=${WINE64:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}

# The prefix every Wine program of the tests runs under: none, or setpriv
# dropping all capabilities when the caller is root. setpriv executes the
# command in its own process, so a program started in the background as
# "${WINDOWS_USER[@]}" PROGRAM & keeps the process id in $!.
WINDOWS_USER=()
if [ "$(id -u)" -eq 0 ]; then
  WINDOWS_USER=(setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all --)
fi

# as_windows_user COMMAND...: runs a command as the Wine programs run.
as_windows_user() {
  "${WINDOWS_USER[@]}" "$@"
}

# wine_session_start PREFIX: starts Xvfb on a free display and the Wine
# server of PREFIX (made and booted the first time), and exports DISPLAY and
# the Wine variables. wine_session_stop ends both.
wine_session_start() {
  local prefix=$1
  export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Unix file names in UTF-8, and Windows-1252 as the ANSI code page, whatever
  # the caller's locale: the tests count on names that code page cannot spell.
  export LC_ALL=C.UTF-8

  local display_file
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  CRUSTORA_XVFB_PID=$!
  local waited=0
  until [ -s "$display_file" ]; do
    if ! kill -0 "$CRUSTORA_XVFB_PID" 2>/dev/null || [ $waited -ge 100 ]; then
      echo "Xvfb did not start" >&2
      rm -f "$display_file"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"

  # A prefix is made once and kept between runs; a half-made one is redone.
  if [ ! -f "$prefix/.crustora-ready" ]; then
    rm -rf "$prefix"
  fi
  mkdir -p "$prefix"
  # The server keeps running between the test programs; its output is not
  # ours to wait for.
  as_windows_user "$WINESERVER" -p >/dev/null 2>&1 </dev/null
  if [ ! -f "$prefix/.crustora-ready" ]; then
    echo "Making the Wine prefix $prefix" >&2
  fi
  # Without the boot, the first program waits forever for the prefix's
  # services; on a made prefix it takes a moment.
  as_windows_user "$WINE64" wineboot >/dev/null 2>&1 </dev/null
  # Unmanaged windows: a box is gone as soon as it is answered.
  as_windows_user "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ \
    /d N /f >/dev/null 2>&1 </dev/null
  touch "$prefix/.crustora-ready"
}

wine_session_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    as_windows_user "$WINESERVER" -k >/dev/null 2>&1 || true
  fi
  if [ -n "${CRUSTORA_XVFB_PID:-}" ]; then
    kill "$CRUSTORA_XVFB_PID" 2>/dev/null || true
    wait "$CRUSTORA_XVFB_PID" 2>/dev/null || true
    CRUSTORA_XVFB_PID=
  fi
}
