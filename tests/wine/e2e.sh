#!/usr/bin/env bash
# End-to-end runs of the real RemoveSampleData.exe under Wine, answered
# through the X server as a person would: each box is found by its title,
# given the keyboard once it has the focus, and answered with a key. Each case
# states the store it starts from, the boxes expected in order with their
# answers, and the files left in DATA afterwards.
#
# Usage: tests/wine/e2e.sh EXE MAKE_SAMPLE_STORE
# Runs inside a Wine session (tests/wine/lib.sh): DISPLAY and WINEPREFIX set.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

exe=$(realpath "$1")
make_sample_store=$(realpath "$2")
install_root="$WINEPREFIX/drive_c/Crustora-e2e"
box_timeout=30   # seconds for a box to appear, and for the program to end
failures=0
passes=0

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
    extras-differ) "$make_sample_store" "$dir" --extras-serial 87654321 >/dev/null ;;
    *)
      echo "unknown store $kind" >&2
      return 1
      ;;
  esac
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
# has the keyboard, presses KEY, and waits until the box is gone.
answer_box() {
  local pid=$1 title=$2 key=$3 pattern window focus tries
  pattern=$(title_pattern "$title")
  window=$(timeout "$box_timeout" xdotool search --all --sync --onlyvisible --pid "$pid" \
    --name "$pattern" 2>/dev/null | head -n1) || true
  [ -n "$window" ] || return 1
  for tries in $(seq 1 100); do
    focus=$(xdotool getwindowfocus 2>/dev/null) || true
    [ "$focus" = "$window" ] && break
    sleep 0.05
  done
  xdotool key "$key"
  for tries in $(seq 1 100); do
    xdotool search --all --onlyvisible --pid "$pid" --name "$pattern" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 0
}

fail() {
  echo "FAIL $case_name: $*" >&2
  failures=$((failures + 1))
}

# run_case NAME FOLDER STORE BOXES LEFT
#   FOLDER  the installation folder under C:\Crustora-e2e\
#   STORE   what DATA holds at the start (see lay_store)
#   BOXES   "Title=key|Title=key": the boxes in order, each with the key
#           that answers it (y, n, Return, Escape)
#   LEFT    the names left in DATA afterwards, sorted, blank-separated
run_case() {
  case_name=$1
  local folder=$2 store=$3 boxes=$4 left=$5
  local dir="$install_root/$folder"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$exe" "$dir/RemoveSampleData.exe"
  lay_store "$dir" "$store"

  "${WINDOWS_USER[@]}" "$WINE64" "$dir/RemoveSampleData.exe" </dev/null >/dev/null 2>&1 &
  local pid=$! seen=() box title key ok=1
  IFS='|' read -r -a expected <<<"$boxes"
  for box in "${expected[@]}"; do
    title=${box%=*}
    key=${box##*=}
    if answer_box "$pid" "$title" "$key"; then
      seen+=("$title")
    else
      fail "expected the box \"$title\" after [${seen[*]}]; on screen: $(visible_titles)"
      ok=0
      break
    fi
  done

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
  if [ $ok -eq 1 ] && [ $status -ne 0 ]; then
    fail "exit code $status"
    ok=0
  fi

  local actual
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
  if [ -f "$dir/DATA/Crustora.CFG" ] && [ "$(stat -c %s "$dir/DATA/Crustora.CFG")" -ne 2048 ]; then
    fail "Crustora.CFG is $(stat -c %s "$dir/DATA/Crustora.CFG") bytes, not 2048"
    ok=0
  fi
  if [ $ok -eq 1 ]; then
    echo "ok   $case_name: [${seen[*]}] left [$actual]"
    passes=$((passes + 1))
  fi
  rm -rf "$dir"
}

all_seven="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"

# The start-up check runs first: it passes a consistent sample silently;
# on a fresh installation it writes a new store's configuration, whose serial
# is not the sample's; on serials that disagree it stops with its message,
# and the removal runs all the same.
#        case                folder              store              boxes                                                          left in DATA
run_case sample-yes          "Shop"              sample-and-notes   "Delete Data Directory?=y|Crustora=Return"                     "Notes.TXT"
run_case sample-no           "Shop"              sample             "Delete Data Directory?=n"                                     "$all_seven"
run_case sample-escape       "Shop"              sample             "Delete Data Directory?=Escape"                                "$all_seven"
run_case not-the-sample      "Shop"              other-serial       "Error!=Return"                                                "$all_seven"
run_case fresh-installation  "Shop"              none               "Error!=Return"                                                "Crustora.CFG"
run_case serials-differ      "Shop"              extras-differ      "Critical ERROR!=Return|Delete Data Directory?=y|Crustora=Return" ""
run_case folder-outside-ansi "Пиццерия Магазин"  sample             "Delete Data Directory?=y|Crustora=Return"                     ""

rm -rf "$install_root"
echo "end to end: $passes passed, $failures failed"
[ $failures -eq 0 ]
