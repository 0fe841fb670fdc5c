#!/usr/bin/env bash
# The POSIX build against the real peers of a shared store: a private smbd
# on 127.0.0.1 that serves an installation folder to smbclient, and a
# Windows program under Wine. Checks what the POSIX layer reports about
# files that Samba marked or that a peer holds open (peer-probe), and what a
# run of the utility leaves.
#
# Usage: tests/peers/run.sh UTILITY MAKE_SAMPLE_STORE PEER_PROBE HOLD_OPEN_EXE
# Runs as root inside a Wine session (tests/wine/lib.sh): WINEPREFIX set.
set -uo pipefail
source "$(dirname "$0")/../wine/lib.sh"

utility=$(realpath "$1")
make_sample_store=$(realpath "$2")
probe=$(realpath "$3")
hold_open_exe=$(realpath "$4")

work=$(mktemp -d)
share="$work/share"
mkdir -p "$share" "$work/samba"/{lock,state,cache,pid,private,ncalrpc,log}
failures=0
passes=0

fail() {
  echo "FAIL $case_name: $*" >&2
  failures=$((failures + 1))
  case_ok=0
}
begin() {
  case_name=$1
  case_ok=1
}
end() {
  if [ $case_ok -eq 1 ]; then
    echo "ok   $case_name"
    passes=$((passes + 1))
  fi
}

# ---------------------------------------------------------------- processes

# The processes of session SID, by id, from /proc.
session_members() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    rest=$(cat "$stat" 2>/dev/null) || continue
    rest=${rest##*) }
    # After the name: state, parent, process group, session.
    read -r _ _ _ session _ <<<"$rest"
    if [ "$session" = "$1" ]; then
      stat=${stat#/proc/}
      echo "${stat%/stat}"
    fi
  done
}

# stop_session SID: ends every process of the session, by id.
stop_session() {
  local sid=$1 pids waited=0
  pids=$(session_members "$sid")
  [ -n "$pids" ] && kill $pids 2>/dev/null
  while [ -n "$(session_members "$sid")" ] && [ $waited -lt 50 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  pids=$(session_members "$sid")
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  return 0
}

# A TCP port on 127.0.0.1 that nothing listens on (state 0A in /proc/net/tcp).
free_port() {
  local port hex
  while :; do
    port=$((20000 + RANDOM % 40000))
    hex=$(printf '%04X' "$port")
    grep -qE "^ *[0-9]+: [0-9A-F]+:$hex [0-9A-F]+:[0-9A-F]+ 0A " /proc/net/tcp /proc/net/tcp6 ||
      break
  done
  echo "$port"
}

# ---------------------------------------------------------------- Samba

smbd_sid=
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  [ -n "$smbd_sid" ] && stop_session "$smbd_sid"
  rm -rf "$work"
}
trap cleanup EXIT

port=$(free_port)
conf="$work/samba/smb.conf"
cat >"$conf" <<EOF
[global]
  server role = standalone server
  smb ports = $port
  interfaces = 127.0.0.1
  bind interfaces only = yes
  lock directory = $work/samba/lock
  state directory = $work/samba/state
  cache directory = $work/samba/cache
  pid directory = $work/samba/pid
  private dir = $work/samba/private
  ncalrpc dir = $work/samba/ncalrpc
  log file = $work/samba/log/%m
  passdb backend = tdbsam:$work/samba/private/passdb.tdb
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[store]
  path = $share
  read only = no
EOF
# The one account of this server: root, with a password of the test's own.
printf 'peer\npeer\n' | pdbedit -s "$conf" -a -u root -t >/dev/null

# smbd signals its whole process group when it ends: a session of its own.
setsid smbd --foreground --no-process-group -s "$conf" --debug-stdout \
  >"$work/samba/log/smbd.out" 2>&1 </dev/null &
smbd_sid=$!

smb() {  # smb COMMANDS: one smbclient call on the share
  smbclient -s "$conf" "//127.0.0.1/store" -p "$port" -U root%peer -c "$1" 2>&1
}
waited=0
until smb 'ls' >/dev/null; do
  if [ $waited -ge 100 ] || ! kill -0 "$smbd_sid" 2>/dev/null; then
    echo "smbd did not start:" >&2
    cat "$work/samba/log/smbd.out" >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
echo "smbd $(smbd --version | cut -d' ' -f2) on 127.0.0.1:$port, session $smbd_sid"

# set_modes FILE FLAG...: each flag (+h, +s, +r, -r) in a setmode call of its own.
set_modes() {
  local file=$1 flag
  shift
  for flag in "$@"; do
    smb "setmode \"$file\" $flag" >/dev/null
  done
}

# ---------------------------------------------------------------- attributes

# attribute_case FLAGS REPORTED: a file marked through Samba, one flag per
# call; what a search in the POSIX layer reports, and whether it deletes it
# (a read-only, hidden or system file is refused and stays, as the suite
# leaves it).
attribute_case() {
  local flags=$1 reported=$2
  begin "attributes $flags"
  rm -rf "${share:?}"/*
  printf 'customers' >"$share/CrusCust.DAT"
  # shellcheck disable=SC2086
  set_modes CrusCust.DAT $flags
  local seen
  seen=$("$probe" find "$share/cruscust.dat")
  [ "$seen" = "$reported" ] || fail "reported [$seen], expected [$reported]"
  local expect_delete=ok
  case $reported in *read-only* | *hidden* | *system*) expect_delete="permission denied" ;; esac
  seen=$("$probe" delete "$share/CrusCust.DAT")
  [ "$seen" = "$expect_delete" ] || fail "deletion: [$seen], expected [$expect_delete]"
  if [ "$expect_delete" = ok ]; then
    [ ! -e "$share/CrusCust.DAT" ] || fail "still there after the deletion"
  else
    [ "$(cat "$share/CrusCust.DAT")" = customers ] || fail "changed or gone"
  fi
  end
}

#              flags set through Samba   what the POSIX layer reports
attribute_case "+h"                      "ok hidden"
attribute_case "+s"                      "ok system"
attribute_case "+r"                      "ok read-only"
attribute_case "+h +s +r"                "ok hidden system read-only"
attribute_case "+r +h -r"                "ok hidden"
attribute_case "+a"                      "ok"

# ---------------------------------------------------------------- holders

# hold_with_samba FILE / hold_with_wine FILE: a peer opens the file and keeps
# it open until release_holder; both return once the file is open.
hold_with_samba() {
  mkfifo "$work/holder.in"
  smbclient -s "$conf" "//127.0.0.1/store" -p "$port" -U root%peer \
    <"$work/holder.in" >"$work/holder.out" 2>&1 &
  holder_pid=$!
  exec {holder_input}>"$work/holder.in"
  echo "open \"${1//\//\\}\"" >&"$holder_input"
  local waited=0 name=${1##*/}
  until smbstatus -s "$conf" -L 2>/dev/null | grep -qF "$name"; do
    [ $waited -lt 100 ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

hold_with_wine() {
  mkfifo "$work/holder.in"
  local windows_path="Z:${share//\//\\}\\${1//\//\\}"
  "${WINDOWS_USER[@]}" "$WINE64" "$hold_open_exe" "$windows_path" \
    <"$work/holder.in" >"$work/holder.out" 2>&1 &
  holder_pid=$!
  exec {holder_input}>"$work/holder.in"
  local waited=0
  until grep -q '^held' "$work/holder.out"; do
    if [ $waited -ge 300 ] || ! kill -0 "$holder_pid" 2>/dev/null; then
      cat "$work/holder.out" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# True while some process has FILE open.
held_by_anyone() {
  [ -n "$(find /proc/[0-9]*/fd -lname "$1" -print -quit 2>/dev/null)" ]
}

# Ends the peer's hold on FILE: its input ends, it closes the file and ends.
# Returns once no process has the file open any more: smbd closes it a moment
# after its client went.
release_holder() {
  local waited=0
  exec {holder_input}>&-
  wait "$holder_pid" 2>/dev/null
  holder_pid=
  rm -f "$work/holder.in"
  while held_by_anyone "$1" && [ $waited -lt 100 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}

all_seven="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"

left_in_data() {
  (cd "$share/DATA" && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//')
}

# run_utility ANSWERS: the utility, run from the shared installation folder.
run_utility() {
  # From a file, not a pipe: a run that reads none of its answers must not
  # leave the writer of a pipe to die of SIGPIPE and fail the case.
  printf '%b' "$1" >"$work/run.in"
  "$share/remove-sample-data" <"$work/run.in" >"$work/run.out" 2>"$work/run.err"
  [ $? -eq 0 ] || fail "exit code not 0"
  [ ! -s "$work/run.out" ] || fail "standard output not empty"
}

new_installation() {
  rm -rf "${share:?}"/*
  cp "$utility" "$share/remove-sample-data"
  "$make_sample_store" "$share" >/dev/null
}

# held_case PEER FILE: while PEER holds DATA/FILE open, the POSIX layer
# refuses to delete it and a removal run leaves it; afterwards it goes.
held_case() {
  local peer=$1 file=$2
  begin "held open by $peer"
  new_installation
  if ! "hold_with_$peer" "DATA/$file"; then
    fail "the holder did not open the file"
    release_holder "$share/DATA/$file"
    end
    return
  fi
  local seen
  seen=$("$probe" delete "$share/DATA/$file")
  [ "$seen" = "permission denied" ] || fail "deletion while held: [$seen]"
  run_utility 'y\n'
  local left
  left=$(left_in_data)
  [ "$left" = "$file" ] || fail "a run left [$left], expected [$file]"
  release_holder "$share/DATA/$file"
  seen=$("$probe" delete "$share/DATA/$file")
  [ "$seen" = ok ] || fail "deletion after the holder closed it: [$seen]"
  end
}

held_case samba CrusCust.DAT
held_case wine CrusHist.DAT

# ---------------------------------------------------------------- a whole run

# Files that a Windows client marked through the share are left as Windows
# would leave them: hidden, system and read-only files are not deleted.
begin "a removal run over files marked through Samba"
new_installation
set_modes DATA/CrusHist.DAT +h
set_modes DATA/CrusItem.DAT +s
set_modes DATA/CrusCash.DAT +r
run_utility 'y\n'
left=$(left_in_data)
[ "$left" = "CrusCash.DAT CrusHist.DAT CrusItem.DAT" ] || fail "left [$left]"
end

echo "peers: $passes passed, $failures failed"
[ $failures -eq 0 ]
