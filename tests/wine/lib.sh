# shellcheck shell=bash
# A Wine session for the Windows tests: an X server of its own under Xvfb and
# a private 64-bit Wine prefix that runs 32-bit programs too. Sourced by
# scripts/test-windows, scripts/setup and the scripts beside this file. It
# installs nothing: scripts/setup does.
#
# Wine runs without any Linux capability (as root, too): the file system then
# checks permissions as Windows would, and a read-only file cannot be opened
# for writing, where root would be let through.

WINE64=${WINE64:-/usr/lib/wine/wine64}
# The 32-bit loader. wine64 hands a 32-bit program to another process of its
# own, so a 32-bit program is started with this one.
WINE32=${WINE32:-/usr/lib/wine/wine}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}
CRUSTORA_WINE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Where scripts/setup puts qemu-i386 and the tests find it, unless
# CRUSTORA_QEMU_I386 names another file.
CRUSTORA_QEMU_I386_DEFAULT=$(cd "$CRUSTORA_WINE_DIR/../.." && pwd)/build/qemu/qemu-i386
# The functions whose calls and results Wine's relay trace prints
# (WINEDEBUG=-all,+relay): the end-to-end runs read every box from it.
RELAY_FUNCTIONS="user32.MessageBoxA;user32.MessageBoxW;user32.MessageBoxExA;user32.MessageBoxExW"
RELAY_FUNCTIONS+=";user32.MessageBoxIndirectA;user32.MessageBoxIndirectW"
# And the trail of a failure, which the program writes to the debug output.
RELAY_FUNCTIONS+=";kernel32.OutputDebugStringW;kernelbase.OutputDebugStringW"
# And the calls that reach the file system, which some end-to-end runs hold
# to a list (tests/wine/*.calls). Each under both modules: Wine's kernel32
# forwards most of them to kernelbase, and the trace names the one that runs.
CRUSTORA_FILE_SYSTEM_CALLS=(GetFileAttributesW CreateDirectoryW CreateFileW CloseHandle ReadFile
  WriteFile GetFileSizeEx FindFirstFileW FindNextFileW FindClose DeleteFileW MoveFileExW
  FlushFileBuffers LockFileEx UnlockFileEx GetFileInformationByHandle GetFileInformationByHandleEx
  SetFileInformationByHandle GetFinalPathNameByHandleW)
for crustora_call in "${CRUSTORA_FILE_SYSTEM_CALLS[@]}"; do
  RELAY_FUNCTIONS+=";kernel32.$crustora_call;kernelbase.$crustora_call"
done
unset crustora_call

# The prefix every Wine program of the tests runs under: setarch turning
# address space randomization off, and setpriv dropping all capabilities when
# the caller is root. Both execute the command in their own process, so a
# program started in the background as "${WINDOWS_USER[@]}" PROGRAM & keeps
# the process id in $!, and what the command starts inherits both.
#
# Debian's Wine has no preloader: its loader wine64 is a program fixed at
# 0x7d000000, and the kernel starts the heap (brk) at a random point up to
# 1 GiB above it. Now and then that heap covers 0x7ffe0000, where Wine must
# map the shared user data, and the process ends within milliseconds with no
# output of its own ("err:virtual:virtual_alloc_first_teb wine: failed to map
# the shared user data: c0000018"). Without randomization the heap starts
# right after the loader, well below that address.
WINDOWS_USER=(setarch "$(uname -m)" -R)
if [ "$(id -u)" -eq 0 ]; then
  WINDOWS_USER+=(setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all --)
fi

# as_windows_user COMMAND...: runs a command as the Wine programs run.
as_windows_user() {
  "${WINDOWS_USER[@]}" "$@"
}

# x86_route_choose: settles CRUSTORA_X86_ROUTE (auto, or unset, becomes
# native when this kernel starts a 32-bit x86 program, qemu otherwise), and
# exports it with CRUSTORA_QEMU_I386 for tests/wine/x86-run.
x86_route_choose() {
  local route=${CRUSTORA_X86_ROUTE:-auto}
  if [ "$route" = auto ]; then
    if kernel_runs_i386; then route=native; else route=qemu; fi
  fi
  case $route in
    native)
      if ! kernel_runs_i386; then
        echo "CRUSTORA_X86_ROUTE=native, but this kernel runs no 32-bit code" >&2
        return 1
      fi
      ;;
    qemu) ;;
    *)
      echo "CRUSTORA_X86_ROUTE must be auto, native or qemu" >&2
      return 1
      ;;
  esac
  export CRUSTORA_X86_ROUTE=$route
  export CRUSTORA_QEMU_I386=${CRUSTORA_QEMU_I386:-$CRUSTORA_QEMU_I386_DEFAULT}
}

# kernel_runs_i386: whether a static 32-bit x86 program (exit(0) in three
# instructions) starts on this kernel without help.
kernel_runs_i386() {
  local dir status=0
  dir=$(mktemp -d)
  printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' >"$dir/probe.s"
  { as --32 -o "$dir/probe.o" "$dir/probe.s" && ld -m elf_i386 -o "$dir/probe" "$dir/probe.o" &&
    "$dir/probe"; } >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return $status
}

# qemu_i386_usable FILE: whether FILE is a qemu-i386 of version 10 or later
# (older ones cannot start Wine).
qemu_i386_usable() {
  [ -x "$1" ] && "$1" --version 2>/dev/null | grep -Eq 'version ([1-9][0-9])\.'
}

# require_qemu_i386: fails, saying so, when CRUSTORA_QEMU_I386 (settled by
# x86_route_choose) names no usable qemu-i386.
require_qemu_i386() {
  qemu_i386_usable "$CRUSTORA_QEMU_I386" && return 0
  echo "No qemu-i386 of version 10 or later at $CRUSTORA_QEMU_I386 (scripts/setup windows" \
    "fetches it)" >&2
  return 1
}

# x86_run COMMAND...: runs a Wine command where 32-bit code runs by the route
# (see tests/wine/x86-run), without Linux capabilities.
x86_run() {
  "$CRUSTORA_WINE_DIR/x86-run" "$@"
}

# wine_session_start PREFIX: starts Xvfb on a free display and the Wine
# server of PREFIX (made and booted the first time, with its 32-bit part, on
# the route x86_route_choose settled), and exports DISPLAY and the Wine
# variables. It returns once the session's desktop is up, which a box needs:
# a program that asks for a box while the desktop process is still starting
# gets none. wine_session_stop ends it all.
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

  # With the 32-bit Wine installed, the prefix runs 32-bit programs too, on
  # the route x86_route_choose settles (the caller's, when it has chosen).
  local with_x86=0 boot=(as_windows_user)
  if [ -x "$WINE32" ]; then
    with_x86=1
    boot=(x86_run)
    x86_route_choose
    [ "$CRUSTORA_X86_ROUTE" != qemu ] || require_qemu_i386 || return 1
  fi
  local wow64="$prefix/drive_c/windows/syswow64/kernel32.dll"

  # A prefix is made once and kept between runs; a half-made one, or one made
  # without the 32-bit Wine (no syswow64) where it is installed, is redone.
  if [ ! -f "$prefix/.crustora-ready" ] || { [ $with_x86 -eq 1 ] && [ ! -f "$wow64" ]; }; then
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
  # services; on a made prefix it takes a moment. Making a prefix runs 32-bit
  # programs (its syswow64 part), hence the route.
  "${boot[@]}" "$WINE64" wineboot >/dev/null 2>&1 </dev/null
  if [ $with_x86 -eq 1 ] && [ ! -f "$wow64" ]; then
    echo "the Wine prefix $prefix has no 32-bit part" >&2
    return 1
  fi
  # Unmanaged windows: a box is gone as soon as it is answered.
  as_windows_user "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ \
    /d N /f >/dev/null 2>&1 </dev/null
  as_windows_user "$WINE64" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
    /d "$RELAY_FUNCTIONS" /f >/dev/null 2>&1 </dev/null
  touch "$prefix/.crustora-ready"

  # The desktop process of a Wine session ends a moment after its last
  # program, and the next program starts it again: a program holds it here
  # for the whole session (a command interpreter reading from a pipe that
  # this shell keeps open).
  CRUSTORA_DESKTOP_FIFO=$(mktemp -u)
  mkfifo "$CRUSTORA_DESKTOP_FIFO"
  "${WINDOWS_USER[@]}" "$WINE64" cmd.exe <"$CRUSTORA_DESKTOP_FIFO" >/dev/null 2>&1 &
  CRUSTORA_DESKTOP_HOLDER_PID=$!
  exec {CRUSTORA_DESKTOP_FD}>"$CRUSTORA_DESKTOP_FIFO"
  rm -f "$CRUSTORA_DESKTOP_FIFO"
  # The session is up once a window shows and goes: Wine's About box, opened
  # and closed with the keyboard, a few tries at most. (Without xdotool, as
  # for callers that show no window, the desktop is only held.)
  command -v xdotool >/dev/null || return 0
  local tries
  for tries in 1 2 3; do
    if wine_window_round_trip; then
      return 0
    fi
    echo "no window yet in the Wine session (try $tries)" >&2
  done
  echo "the Wine session shows no window" >&2
  return 1
}

# wine_window_round_trip: opens Wine's About box, waits until it has the
# keyboard, closes it with Return; fails when any step takes over a minute.
wine_window_round_trip() {
  local probe window focus waited
  "${WINDOWS_USER[@]}" "$WINE64" winver.exe </dev/null >/dev/null 2>&1 &
  probe=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^About Wine' 2>/dev/null | head -n1) || true
  if [ -n "$window" ]; then
    for waited in $(seq 1 100); do
      focus=$(xdotool getwindowfocus 2>/dev/null) || true
      [ "$focus" = "$window" ] && break
      sleep 0.05
    done
    xdotool key Return
  fi
  for waited in $(seq 1 600); do
    kill -0 "$probe" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$probe" 2>/dev/null; then
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    return 1
  fi
  wait "$probe" 2>/dev/null || true
  [ -n "$window" ]
}

wine_session_stop() {
  if [ -n "${CRUSTORA_DESKTOP_FD:-}" ]; then
    exec {CRUSTORA_DESKTOP_FD}>&-  # the holder reads the end of its input and ends
    CRUSTORA_DESKTOP_FD=
  fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    as_windows_user "$WINESERVER" -k >/dev/null 2>&1 || true
  fi
  if [ -n "${CRUSTORA_DESKTOP_HOLDER_PID:-}" ]; then
    wait "$CRUSTORA_DESKTOP_HOLDER_PID" 2>/dev/null || true
    CRUSTORA_DESKTOP_HOLDER_PID=
  fi
  if [ -n "${CRUSTORA_XVFB_PID:-}" ]; then
    kill "$CRUSTORA_XVFB_PID" 2>/dev/null || true
    wait "$CRUSTORA_XVFB_PID" 2>/dev/null || true
    CRUSTORA_XVFB_PID=
  fi
}
