#!/usr/bin/env bash
# The trail on Linux: a run that fails a call writes the call, the path and
# the system's error to the system log, under the name RemoveSampleData.
# The run goes on in a private mount namespace whose /dev/log leads to a
# datagram socket this test reads, as a syslog daemon would; the machine's
# own log is left alone. Needs root (unshare -m); without it the test cannot
# run: skipped (exit 77), or failed under CRUSTORA_REQUIRE_ALL_TESTS=1.
#
#   trail.sh UTILITY
set -uo pipefail
utility=$1

cannot_run() {
  echo "cannot run: $*" >&2
  [ "${CRUSTORA_REQUIRE_ALL_TESTS:-0}" = 1 ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || cannot_run "a private mount namespace needs root"
unshare -m true 2>/dev/null || cannot_run "unshare -m is refused here"

work=$(mktemp -d)
reader=""
cleanup() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The log: every datagram on the socket, one a line.
python3 - "$work/log.sock" "$work/log" <<'PY' &
import socket, sys
log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
log.bind(sys.argv[1])
log.settimeout(60)
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        try:
            out.write(log.recv(65536) + b"\n")
        except socket.timeout:
            break
PY
reader=$!
for _ in $(seq 1 100); do
  [ -S "$work/log.sock" ] && break
  sleep 0.05
done
[ -S "$work/log.sock" ] || { echo "FAIL: the log's socket never appeared" >&2; exit 1; }

# An installation whose DATA is a file: the data folder cannot be made, and
# the run cannot take its hold on the store in it.
shop=$work/shop
mkdir -p "$shop"
cp "$utility" "$shop/remove-sample-data"
printf 'not a folder' >"$shop/DATA"
printf '\n\n\n\n\n\n\n\n' |
  unshare -m bash -c 'mount --make-rprivate / && mount -t tmpfs trail /dev &&
    ln -s "$1" /dev/log && exec "$2"' _ "$work/log.sock" "$shop/remove-sample-data" \
    >/dev/null 2>"$work/boxes"
status=$?
sleep 0.5

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
[ $status -eq 0 ] || fail "exit code $status"
want="stat $shop/DATA/: ENOTDIR (Not a directory)"
if ! grep -q "RemoveSampleData\[[0-9]*\]: " "$work/log"; then
  fail "no line under the name RemoveSampleData in the log"
fi
if ! grep -qF -- "]: $want" "$work/log"; then
  fail "no line \"$want\" in the log"
fi
if [ $failures -ne 0 ]; then
  echo "the log:" >&2
  sed 's/^/  /' "$work/log" >&2
  echo "the boxes:" >&2
  sed 's/^/  /' "$work/boxes" >&2
  exit 1
fi
echo "ok   the log holds: $want"
