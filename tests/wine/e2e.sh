#!/usr/bin/env bash
# End-to-end runs of the real RemoveSampleData.exe under Wine, answered
# through the X server as a person would: each box is found by its title,
# given the keyboard once it has the focus, and answered with a key. Each case
# states the store it starts from, the boxes expected in order with their
# answers, and the files left in DATA afterwards. Wine's relay trace then
# shows what the program asked for: each box's text, title and style, and the
# button it got back, all checked.
#
# Usage: tests/wine/e2e.sh EXE MAKE_SAMPLE_STORE [CASE...]
# Runs every case, or those named. CRUSTORA_HOLD_OPEN names the Windows
# program that holds a file open, shared with nobody, for the case that needs
# another program to hold the configuration (tests/peers/hold_open.cpp). A 32-bit EXE runs under Wine's 32-bit
# loader by the route in CRUSTORA_X86_ROUTE (tests/wine/x86-run), a 64-bit one
# under wine64. Runs inside a Wine session (tests/wine/lib.sh): DISPLAY and
# WINEPREFIX set.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

exe=$(realpath "$1")
make_sample_store=$(realpath "$2")
shift 2
only_cases=("$@")
install_root="$WINEPREFIX/drive_c/Crustora-e2e"
box_timeout=60   # seconds for a box to appear, and for the program to end
tries_on_screen=1  # runs of a case whose box never reaches the screen
failures=0
passes=0
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

# The loader by the image's optional header magic: 010b is a 32-bit image,
# 020b a 64-bit one.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
case $(od -An -tx2 -j$((pe_offset + 24)) -N2 "$exe" | tr -d ' ') in
  010b)
    loader=("$(dirname "$0")/x86-run" "$WINE32")
    # Under qemu-i386, Wine now and then leaves a box unmapped on the X
    # server although the program asked for it and Wine sent the dialog
    # WM_SHOWWINDOW, never on the routes without the emulator (the rate
    # measured is in docs/building.md). A case that fails only so, its box
    # asked for in the trace and never on screen, runs again (tries_on_screen);
    # any other failure fails it at once.
    [ "${CRUSTORA_X86_ROUTE:-}" != qemu ] || tries_on_screen=3
    ;;
  020b) loader=("${WINDOWS_USER[@]}" "$WINE64") ;;
  *)
    echo "$exe is no Windows executable" >&2
    exit 1
    ;;
esac

# lay_store DIR KIND: the store the case starts from.
lay_store() {
  local dir=$1 kind=$2
  case $kind in
    none) ;;  # a fresh installation: no DATA folder at all
    sample) "$make_sample_store" "$dir" >/dev/null ;;
    sample-and-notes)
      "$make_sample_store" "$dir" >/dev/null
      printf 'not part of the database\r\n' >"$dir/DATA/Notes.TXT"
      ;;
    other-serial) "$make_sample_store" "$dir" --serial 87654321 >/dev/null ;;
    # The configuration read-only: Wine takes a file without write permission
    # for one with the read-only attribute.
    sample-read-only-configuration)
      "$make_sample_store" "$dir" >/dev/null
      chmod a-w "$dir/DATA/Crustora.CFG"
      ;;
    # Another Windows program holds the configuration open, shared with
    # nobody, until the case has run.
    sample-held-configuration)
      "$make_sample_store" "$dir" >/dev/null
      hold_open "C:\\Crustora-e2e\\$(basename "$dir")\\DATA\\Crustora.CFG"
      ;;
    extras-differ) "$make_sample_store" "$dir" --extras-serial 87654321 >/dev/null ;;
    # No configuration; files of the new configuration's own names: what a
    # run that ended early left (an empty Crustora.CFG.new00), and the
    # shop's own files of such names, which are not a run's.
    leftovers-and-shop-files)
      mkdir "$dir/DATA"
      : >"$dir/DATA/Crustora.CFG.new00"
      printf 'the shop saved these 41 bytes here\r\n...' >"$dir/DATA/Crustora.CFG.new03"
      printf 'kept\r\n' >"$dir/DATA/Crustora.CFG.new42"
      : >"$dir/DATA/crustora.cfg.NEW16"
      ;;
    # No configuration; all sixteen names a run first takes held by read-only
    # files that no run can remove.
    read-only-leftovers)
      mkdir "$dir/DATA"
      for n in $(seq -w 0 15); do : >"$dir/DATA/Crustora.CFG.new$n"; done
      chmod a-w "$dir"/DATA/Crustora.CFG.new*
      ;;
    *)
      echo "unknown store $kind" >&2
      return 1
      ;;
  esac
}

# hold_open WINDOWS_PATH: starts the holder program on the file and returns
# once it holds it; release_holder ends it.
holder_pid=""
hold_open() {
  if [ -z "${CRUSTORA_HOLD_OPEN:-}" ] || [ ! -f "$CRUSTORA_HOLD_OPEN" ]; then
    echo "CRUSTORA_HOLD_OPEN names no program that holds a file open" >&2
    return 1
  fi
  holder_dir=$(mktemp -d)
  mkfifo "$holder_dir/in"
  "${WINDOWS_USER[@]}" "$WINE64" "$CRUSTORA_HOLD_OPEN" "$1" <"$holder_dir/in" \
    >"$holder_dir/out" 2>&1 &
  holder_pid=$!
  exec {holder_input}>"$holder_dir/in"
  local waited=0
  until grep -q '^held' "$holder_dir/out"; do
    if [ $waited -ge 600 ] || ! kill -0 "$holder_pid" 2>/dev/null; then
      echo "the holder could not hold $1: $(cat "$holder_dir/out")" >&2
      release_holder
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

release_holder() {
  [ -n "$holder_pid" ] || return 0
  exec {holder_input}>&-
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=""
  rm -rf "$holder_dir"
}

visible_titles() {
  local window
  for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$window" 2>/dev/null)"
  done
}

# A title as an anchored regular expression for xdotool.
title_pattern() {
  printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$?+(){}|]/\\&/g')"
}

# answer_box PID TITLE KEY: waits for the box of process PID, waits until it
# has the keyboard, presses KEY, and waits until that window is gone. Fails,
# saying why, when the box never shows (then sets never_on_screen) or is
# still there after the key.
answer_box() {
  local pid=$1 title=$2 key=$3 pattern window focus="" waited
  pattern=$(title_pattern "$title")
  window=$(timeout "$box_timeout" xdotool search --all --sync --onlyvisible --pid "$pid" \
    --name "$pattern" 2>/dev/null | head -n1) || true
  if [ -z "$window" ]; then
    fail "the box \"$title\" never showed; on screen: $(visible_titles)"
    never_on_screen=1
    return 1
  fi
  for waited in $(seq 1 100); do
    focus=$(xdotool getwindowfocus 2>/dev/null) || true
    [ "$focus" = "$window" ] && break
    sleep 0.05
  done
  xdotool key "$key"
  # The window itself, by its id: a next box of the same title is another.
  local open
  for waited in $(seq 1 $((box_timeout * 10))); do
    open=$(xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" 2>/dev/null) || open=""
    grep -qx "$window" <<<"$open" || return 0
    sleep 0.1
  done
  local had_keyboard=""
  [ "$focus" = "$window" ] || had_keyboard=" (it never had the keyboard)"
  fail "the box \"$title\" is still open ${box_timeout} s after the key $key$had_keyboard"
  return 1
}

# The boxes the program shows, by title: text and style, the text as Wine's
# trace writes it (\\ for a backslash, \r and \n for CR and LF, \xNNNN for
# a character outside ASCII). FOLDER is the case's installation folder.
box_text() {
  local title=$1 folder=$2
  case $title in
    "Delete Data Directory?") echo 'Remove Sample Data from Crustora ?' ;;
    "Error!") echo "Data in $(trace_text "C:\\Crustora-e2e\\$folder\\DATA\\") is NOT Sample Data!" ;;
    "Crustora") echo 'Sample Data Removed!' ;;
    "Critical ERROR!")
      echo 'UNABLE TO CONTINUE:  File Serial\r\nnumbers are different!  Please\r\nrestore the database from your\r\nmost recent backup or contact\r\nTech Support for assistance!'
      ;;
    "File Creation ERROR!")
      echo 'Error Creating File!  Check Drive Space\r\nor Network rights for this workstation!'
      ;;
    *) echo "(no box titled $title)" ;;
  esac
}
box_style() {
  case $1 in
    "Delete Data Directory?") echo 292 ;;  # Yes and No, question mark, No the default
    "Error!" | "Critical ERROR!" | "File Creation ERROR!") echo 16 ;;  # OK, stop sign
    "Crustora") echo 0 ;;  # OK
    *) echo -1 ;;
  esac
}
# The buttons by the number the box returns.
answer_code() {
  case $1 in
    OK) echo 1 ;;
    Cancel) echo 2 ;;
    Yes) echo 6 ;;
    No) echo 7 ;;
    *) echo "unknown answer $1" >&2 && return 1 ;;
  esac
}

# trace_text TEXT: TEXT as Wine's trace writes a string.
trace_text() {
  local text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      \\) out+='\\' ;;
      '"') out+='\"' ;;
      $'\r') out+='\r' ;;
      $'\n') out+='\n' ;;
      [\ -~]) out+=$c ;;
      *) out+=$(printf '\\x%04x' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

# traced_boxes FILE: one line for each box in Wine's relay trace FILE:
# L"text" L"title" style -> answer (style and answer in decimal; answer -1
# when the box was never shown, "none" when the call did not return).
traced_boxes() {
  local line call="" text title style answer
  while IFS= read -r line; do
    if [[ $line =~ ^[0-9a-f]+:Call\ user32\.MessageBox[A-Za-z]*\([0-9a-f]+,[0-9a-f]+\ (L?\".*\"),[0-9a-f]+\ (L?\".*\"),([0-9a-f]+)\)\ ret= ]]; then
      [ -n "$call" ] && echo "$call -> none"
      text=${BASH_REMATCH[1]}
      title=${BASH_REMATCH[2]}
      style=$((16#${BASH_REMATCH[3]}))
      call="$text $title $style"
    elif [[ $line =~ ^[0-9a-f]+:Ret\ \ user32\.MessageBox[A-Za-z]*\(\)\ retval=([0-9a-f]+) ]]; then
      answer=$((16#${BASH_REMATCH[1]}))
      # A 32-bit result of -1 reads as ffffffff, a 64-bit one as 16 f.
      [ "$answer" -eq 4294967295 ] || [ "$answer" -eq -1 ] && answer=-1
      echo "$call -> $answer"
      call=""
    fi
  done < <(grep -a 'user32\.MessageBox' "$1")
  [ -z "$call" ] || echo "$call -> none"
}

# fail MESSAGE: a failure of the case's current run, reported when the case
# ends (run_case).
fail() {
  run_failures+=("$*")
}

# The steps of a case. run_once keeps the state of one run in its own local
# variables, which the steps it calls read and set: dir (the installation),
# pid (the program's process), seen (the titles of the boxes answered),
# wanted (the boxes expected in the trace), ok (0 once a step failed),
# never_on_screen (1 when a box never showed) and actual (what DATA holds at
# the end); run_failures gathers what failed.

# start_program FOLDER STORE: lays out the installation with the store the
# case starts from, and starts the program there with its relay trace on.
start_program() {
  local folder=$1 store=$2
  dir="$install_root/$folder"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$exe" "$dir/RemoveSampleData.exe"
  if ! lay_store "$dir" "$store"; then
    fail "the store $store could not be laid out"
    return 1
  fi
  # The eventlog channel: Wine's ReportEventW writes an error event's text to
  # it, which is how the trail's events of the Application log are read.
  WINEDEBUG=-all,+relay,+eventlog "${loader[@]}" "$dir/RemoveSampleData.exe" </dev/null >/dev/null 2>"$trace" &
  pid=$!
}

# answer_boxes BOXES FOLDER: answers the boxes in order, each as it shows,
# and adds each to wanted as the trace must show it; stops at the first box
# that does not show or does not go.
answer_boxes() {
  local folder=$2 expected box title key answer
  IFS='|' read -r -a expected <<<"$1"
  for box in "${expected[@]}"; do
    IFS='=' read -r title key answer <<<"$box"
    wanted+=("L\"$(box_text "$title" "$folder")\" L\"$title\" $(box_style "$title") -> $(answer_code "$answer")")
    if ! answer_box "$pid" "$title" "$key"; then
      fail "the boxes answered before: [${seen[*]}]"
      ok=0
      return
    fi
    seen+=("$title")
  done
}

# await_exit: waits for the program to end, and ends it when it does not;
# its exit code must be 0.
await_exit() {
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((box_timeout * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    [ $ok -eq 1 ] && fail "still running after [${seen[*]}]; on screen: $(visible_titles)"
    ok=0
    kill "$pid" 2>/dev/null || true
    sleep 2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  local status=0
  wait "$pid" || status=$?
  release_holder
  if [ $ok -eq 1 ] && [ $status -ne 0 ]; then
    fail "exit code $status"
    ok=0
  fi
}

# check_trace: what the program asked for and got, box by box, from the
# trace, against wanted.
check_trace() {
  local traced=() i
  mapfile -t traced < <(traced_boxes "$trace")
  for ((i = 0; i < ${#traced[@]} || i < ${#wanted[@]}; i++)); do
    if [[ ${traced[i]:-} == *" -> -1" ]]; then
      fail "box $((i + 1)) was never shown, the program got -1: ${traced[i]}"
      ok=0
    elif [ "${traced[i]:-(none)}" != "${wanted[i]:-(none)}" ]; then
      fail "box $((i + 1)): traced ${traced[i]:-(none)}, expected ${wanted[i]:-(none)}"
      ok=0
    fi
  done
}

# check_left LEFT: DATA holds just LEFT, CONTROL is there, and a configuration
# left is one whole record.
check_left() {
  local left=$1 config="$dir/DATA/Crustora.CFG"
  actual=$(cd "$dir/DATA" 2>/dev/null && LC_ALL=C ls -A | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//') ||
    actual="(no DATA folder)"
  if [ "$actual" != "$left" ]; then
    fail "DATA holds [$actual], expected [$left]"
    ok=0
  fi
  if [ ! -d "$dir/CONTROL" ]; then
    fail "no CONTROL folder"
    ok=0
  fi
  if [ -f "$config" ] && [ "$(stat -c %s "$config")" -ne 2048 ]; then
    fail "Crustora.CFG is $(stat -c %s "$config") bytes, not 2048"
    ok=0
  fi
}

# check_trail TRAIL: the trace holds a line of the trail that the program
# wrote to the debug output beginning with TRAIL (the call, the path and the
# error), and an error event of the Application log whose text begins so;
# nothing to check for an empty TRAIL.
check_trail() {
  [ -n "$1" ] || return 0
  local want event
  want="L\"RemoveSampleData: $(trace_text "$1")"
  if ! grep -a 'OutputDebugStringW(' "$trace" | grep -qF -- "$want"; then
    fail "no line of the trail begins $want; the debug output: $(grep -a 'OutputDebugStringW(' "$trace" | head -3)"
    ok=0
  fi
  event="err:eventlog:ReportEventW L\"$(trace_text "$1")"
  if ! grep -aF -- "$event" "$trace" >/dev/null; then
    fail "no event of the Application log begins $event; the events: $(grep -a ':eventlog:' "$trace" | head -3)"
    ok=0
  fi
}

# run_case NAME FOLDER STORE BOXES LEFT [TRAIL]
#   FOLDER  the installation folder under C:\Crustora-e2e\
#   STORE   what DATA holds at the start (see lay_store)
#   BOXES   "Title=key=Answer|...": the boxes in order, each with the key
#           that answers it (y, n, Return, Escape) and the button that key
#           gives (OK, Cancel, Yes, No)
#   LEFT    the names left in DATA afterwards, sorted, blank-separated
#   TRAIL   the start of a line the trail must hold (check_trail)
run_case() {
  case_name=$1
  if [ ${#only_cases[@]} -ne 0 ] && [[ " ${only_cases[*]} " != *" $case_name "* ]]; then
    return 0
  fi
  local run run_failures message status
  for ((run = 1; ; run++)); do
    run_failures=()
    status=0
    run_once "${@:2}" || status=$?
    if [ $status -eq 0 ]; then
      passes=$((passes + 1))
      return 0
    fi
    if [ $status -ne 2 ] || [ "$run" -ge "$tries_on_screen" ]; then
      break
    fi
    for message in "${run_failures[@]}"; do
      echo "note $case_name, run $run of $tries_on_screen: $message" >&2
    done
  done
  for message in "${run_failures[@]}"; do
    echo "FAIL $case_name: $message" >&2
  done
  failures=$((failures + 1))
}

# run_once FOLDER STORE BOXES LEFT [TRAIL]: one run of the case; returns 0
# when it passed, 2 when it failed only because a box the trace shows it
# asked for, unanswered, never reached the screen, 1 otherwise.
run_once() {
  local folder=$1 store=$2 boxes=$3 left=$4 trail=${5:-}
  local dir pid seen=() wanted=() ok=1 never_on_screen=0 actual
  if ! start_program "$folder" "$store"; then
    rm -rf "$dir"
    return 1
  fi
  answer_boxes "$boxes" "$folder"
  await_exit
  check_trace
  check_left "$left"
  check_trail "$trail"
  rm -rf "$dir"
  if [ $ok -eq 1 ]; then
    echo "ok   $case_name: [${seen[*]}] read from the trace, left [$actual]"
    return 0
  fi
  if [ $never_on_screen -eq 1 ] && asked_but_unanswered; then
    return 2
  fi
  return 1
}

# asked_but_unanswered: whether the trace shows every box answered as
# expected up to the last one wanted, which the program asked for as expected
# and which never returned.
asked_but_unanswered() {
  local traced=() i last=$((${#wanted[@]} - 1))
  mapfile -t traced < <(traced_boxes "$trace")
  [ ${#traced[@]} -eq ${#wanted[@]} ] || return 1
  for ((i = 0; i < last; i++)); do
    [ "${traced[i]}" = "${wanted[i]}" ] || return 1
  done
  [ "${traced[last]}" = "${wanted[last]% -> *} -> none" ]
}

all_seven="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"

# The start-up check runs first: it passes a consistent sample silently;
# on a fresh installation it writes a new store's configuration, whose serial
# is not the sample's; on serials that disagree it stops with its message,
# and the removal runs all the same. Escape on the Yes/No box gives Cancel
# under Wine (Windows ignores it there): anything but Yes deletes nothing.
#        case                folder              store              boxes                                                                   left in DATA
run_case sample-yes          "Shop"              sample-and-notes   "Delete Data Directory?=y=Yes|Crustora=Return=OK"                       "Notes.TXT"
run_case sample-no           "Shop"              sample             "Delete Data Directory?=n=No"                                           "$all_seven"
run_case sample-escape       "Shop"              sample             "Delete Data Directory?=Escape=Cancel"                                  "$all_seven"
run_case not-the-sample      "Shop"              other-serial       "Error!=Return=OK"                                                      "$all_seven"
run_case fresh-installation  "Shop"              none               "Error!=Return=OK"                                                      "Crustora.CFG"
run_case serials-differ      "Shop"              extras-differ      "Critical ERROR!=Return=OK|Delete Data Directory?=y=Yes|Crustora=Return=OK" ""
run_case folder-outside-ansi "Пиццерия Магазин"  sample             "Delete Data Directory?=y=Yes|Crustora=Return=OK"                       ""
# A configuration that cannot be opened, read-only or held by another program
# without sharing: the file creation error at once, nothing asked, deleted or
# written, and the removal, which cannot open it either, ends without a word.
# The trail says which call failed, on which file, and why.
run_case read-only-configuration "Shop" sample-read-only-configuration "File Creation ERROR!=Return=OK"                      "$all_seven" \
  'CreateFileW C:\Crustora-e2e\Shop\DATA\Crustora.CFG: error 5'
run_case held-configuration      "Shop" sample-held-configuration      "File Creation ERROR!=Return=OK"                      "$all_seven" \
  'CreateFileW C:\Crustora-e2e\Shop\DATA\Crustora.CFG: error 32'

# What the new store removes of the names of its own: only what a run left
# there, never a file of the shop's; and leftovers that cannot be removed do
# not stop a new store.
run_case leftovers-and-shop-files "Shop" leftovers-and-shop-files "Error!=Return=OK" "Crustora.CFG Crustora.CFG.new03 Crustora.CFG.new42 crustora.cfg.NEW16"
run_case read-only-leftovers      "Shop" read-only-leftovers      "Error!=Return=OK" "Crustora.CFG $(for n in $(seq -w 0 15); do printf 'Crustora.CFG.new%s ' "$n"; done | sed 's/ $//')"

rm -rf "$install_root"
echo "end to end: $passes passed, $failures failed"
if [ $((passes + failures)) -eq 0 ]; then
  echo "FAIL no case ran: ${only_cases[*]}" >&2
  exit 1
fi
[ $failures -eq 0 ]
