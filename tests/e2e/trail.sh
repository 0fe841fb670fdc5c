#!/usr/bin/env bash
# The trail on Linux: a run that fails a call writes the call, the path and
# the system's error to the system log, under the name RemoveSampleData, and
# a run whose calls all succeed writes nothing. Each run goes on in a private
# mount namespace whose /dev/log leads to a datagram socket this test reads,
# as a syslog daemon would; the machine's own log is left alone. Needs root
# (unshare -m); without it the test cannot run: skipped (exit 77), or failed
# under CRUSTORA_REQUIRE_ALL_TESTS=1.
#
#   trail.sh UTILITY MAKE_SAMPLE_STORE
set -uo pipefail
utility=$1
make_sample_store=$2

cannot_run() {
  echo "cannot run: $*" >&2
  [ "${CRUSTORA_REQUIRE_ALL_TESTS:-0}" = 1 ] && exit 1
  exit 77
}
[ "$(id -u)" -eq 0 ] || cannot_run "a private mount namespace needs root"
unshare -m true 2>/dev/null || cannot_run "unshare -m is refused here"

work=$(mktemp -d)
readers=()
cleanup() {
  local reader
  for reader in "${readers[@]}"; do kill "$reader" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# log_reader SOCKET OUT [stalled]: a log at SOCKET; every datagram goes to
# OUT, one a line, or, stalled, none is ever read and the queue is filled
# to the brim first, as the lines of other programs fill a log nobody reads.
log_reader() {
  python3 - "$@" <<'PY' &
import socket, sys, time
log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
log.bind(sys.argv[1] + ".new")
if len(sys.argv) > 3:
    filler = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    filler.connect(sys.argv[1] + ".new")
    filler.setblocking(False)
    try:
        while True:
            filler.send(b"x" * 200)
    except BlockingIOError:
        pass
    import os
    os.rename(sys.argv[1] + ".new", sys.argv[1])
    time.sleep(120)
    sys.exit(0)
import os
os.rename(sys.argv[1] + ".new", sys.argv[1])
log.settimeout(60)
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        try:
            out.write(log.recv(65536) + b"\n")
        except socket.timeout:
            break
PY
  readers+=($!)
  local waited
  for waited in $(seq 1 100); do
    [ -S "$1" ] && return 0
    sleep 0.05
  done
  echo "FAIL: the log's socket $1 never appeared" >&2
  exit 1
}
log_reader "$work/log.sock" "$work/log"
log_reader "$work/stalled.sock" /dev/null stalled

failures=0
fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# run_logged SHOP ANSWERS [LIMIT] [SOCKET]: runs the utility of SHOP with
# ANSWERS on standard input, its /dev/log the socket SOCKET (the log read by
# default), under a file-size limit of LIMIT blocks if given; sets $status,
# $seconds (how long the run took) and $lines, what it wrote to the log,
# without the part before the program's name.
run_logged() {
  local shop=$1 answers=$2 limit=${3:-unlimited} socket=${4:-$work/log.sock} before start end
  before=$(wc -l <"$work/log")
  start=$(date +%s.%N)
  printf "$answers" |
    timeout 60 unshare -m bash -c 'mount --make-rprivate / && mount -t tmpfs trail /dev &&
      ln -s "$1" /dev/log && ulimit -f "$3" && exec "$2"' _ "$socket" "$shop/remove-sample-data" \
      "$limit" >/dev/null 2>"$shop.boxes"
  status=$?
  end=$(date +%s.%N)
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
  sleep 0.5
  lines=$(tail -n +$((before + 1)) "$work/log" | sed 's/^<11>[^]]*RemoveSampleData\[[0-9]*\]: //')
}

# expect_lines TEXT: the lines of the last run are TEXT, one a line.
expect_lines() {
  [ "$lines" = "$1" ] || fail "the log holds [$lines], expected [$1]"
  [ $status -eq 0 ] || fail "exit code $status"
}

# new_shop NAME [FOLDER]: an installation in $work/FOLDER (NAME by default)
# with the utility; sets $shop.
new_shop() {
  case_name=$1
  shop=$work/${2:-$1}
  mkdir -p "$shop"
  cp "$utility" "$shop/remove-sample-data"
}

passed=0
report() {
  if [ "$failures" -eq "${case_failures:-0}" ]; then
    echo "ok   $case_name: $*"
    passed=$((passed + 1))
  else
    echo "the boxes:" >&2
    sed 's/^/  /' "$shop.boxes" >&2
  fi
  case_failures=$failures
}

# An installation whose DATA is a file: the data folder cannot be made, and
# the run cannot take its hold on the store in it. Each failure the run
# meets leaves its line once, the hold on the store first.
new_shop data-is-a-file
printf 'not a folder' >"$shop/DATA"
run_logged "$shop" '\n\n\n\n\n\n\n\n'
first="stat $shop/DATA/: ENOTDIR (Not a directory)"
grep -q "RemoveSampleData\[[0-9]*\]: " "$work/log" ||
  fail "no line under the name RemoveSampleData in the log"
[ "$(head -n1 <<<"$lines")" = "$first" ] || fail "the log holds [$lines], first expected [$first]"
[ -z "$(sort <<<"$lines" | uniq -d)" ] || fail "a line written twice: [$lines]"
[ $status -eq 0 ] || fail "exit code $status"
report "$(wc -l <<<"$lines") line(s), the first: $first"

# A sample store whose folder is spelled data/: each name is found in the
# other letter case, the removal answered Yes succeeds, and nothing failed.
new_shop removal-on-lower-case-data
"$make_sample_store" "$shop" >/dev/null
mv "$shop/DATA" "$shop/data"
run_logged "$shop" 'y\n'
expect_lines ""
grep -q "Sample Data Removed!" "$shop.boxes" || fail "no \"Sample Data Removed!\""
[ -z "$(ls -A "$shop/data")" ] || fail "left in data/: $(ls -A "$shop/data")"
report "no line"

# A configuration of serial 0 is written in place; under a file-size limit
# of one block the record cannot be written whole, and the write is refused
# before its first byte: the line names that write and its file.
new_shop file-size-limit
"$make_sample_store" "$shop" --serial 0 >/dev/null
run_logged "$shop" 'y\ny\ny\ny\ny\ny\n' 1
expect_lines "pwrite $shop/DATA/Crustora.CFG: EFBIG (File too large)"
report "$lines"

# A program folder whose name holds a line feed and an escape sequence,
# with DATA a file in it: the name cannot forge a line of the log or reach
# the reader's terminal.
new_shop folder-named-with-control-characters $'forged\n<11>Jan  1 00:00:00 sshd[99]: Accepted\e[2J'
printf 'not a folder' >"$shop/DATA"
run_logged "$shop" '\n\n\n\n\n\n\n\n'
want="stat $work/forged#012<11>Jan  1 00:00:00 sshd[99]: Accepted#033[2J/DATA/: ENOTDIR"
[ "$(head -n1 <<<"$lines" | cut -c1-${#want})" = "$want" ] ||
  fail "the log holds [$lines], first expected [$want ...]"
tr -d '\n' <<<"$lines" | grep -q $'[\x01-\x1f\x7f]' && fail "a control character reached the log"
report "$(head -n1 <<<"$lines")"

# The same failure with the log's reader stalled, its queue full: the line is
# dropped at once and the run goes on; it never waits while it holds the
# store.
new_shop stalled-log
printf 'not a folder' >"$shop/DATA"
run_logged "$shop" '\n\n\n\n\n\n\n\n' unlimited "$work/stalled.sock"
[ $status -eq 0 ] || fail "exit code $status (124: it waited for the log)"
awk -v s="$seconds" 'BEGIN { exit !(s < 5) }' || fail "the run took $seconds s"
grep -q "Error" "$shop.boxes" || fail "the run showed no box after the failure"
report "the run took ${seconds} s"

if [ $failures -ne 0 ]; then
  echo "the log:" >&2
  sed 's/^/  /' "$work/log" >&2
  exit 1
fi
