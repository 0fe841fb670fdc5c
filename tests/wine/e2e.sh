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
# The drive S: and the share \\server\share, as Wine maps them: links in the
# prefix's dosdevices, to folders under the installation root, made here and
# taken away at the end.
dosdevices="$WINEPREFIX/dosdevices"
drive_s="$install_root/drive-s"
share_server="$install_root/server"
mkdir -p "$dosdevices/unc" "$drive_s" "$share_server"
ln -sfn "$drive_s" "$dosdevices/s:"
ln -sfn "$share_server" "$dosdevices/unc/server"
trap 'rm -f "$trace" "$dosdevices/s:" "$dosdevices/unc/server"' EXIT

# The loader by the image's optional header magic: 010b is a 32-bit image,
# 020b a 64-bit one.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
case $(od -An -tx2 -j$((pe_offset + 24)) -N2 "$exe" | tr -d ' ') in
  010b)
    loader=("$(cd "$(dirname "$0")" && pwd)/x86-run" "$WINE32")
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
# Where the image lies once loaded (Wine loads it at its preferred base):
# the calls the program itself makes return there (traced_calls).
optional_header=$((pe_offset + 24))
if [ "$(od -An -tx2 -j$optional_header -N2 "$exe" | tr -d ' ')" = 010b ]; then
  image_base=$(od -An -tu4 -j$((optional_header + 28)) -N4 "$exe" | tr -d ' ')
else
  image_base=$(od -An -tu8 -j$((optional_header + 24)) -N8 "$exe" | tr -d ' ')
fi
image_size=$(od -An -tu4 -j$((optional_header + 56)) -N4 "$exe" | tr -d ' ')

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
# a character outside ASCII). FOLDER is the case's installation folder as
# Windows names it, ending in a backslash (win_dir).
box_text() {
  local title=$1 folder=$2
  case $title in
    "Delete Data Directory?") echo 'Remove Sample Data from Crustora ?' ;;
    "Error!") echo "Data in $(trace_text "${folder}DATA\\") is NOT Sample Data!" ;;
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
# when the box was never shown, "none" when the call did not return). The
# trace cuts a text of some 290 characters short: L"text"... (same_box).
traced_boxes() {
  local line call="" text title style answer
  while IFS= read -r line; do
    if [[ $line =~ ^[0-9a-f]+:Call\ user32\.MessageBox[A-Za-z]*\([0-9a-f]+,[0-9a-f]+\ (L?\".*\"(\.\.\.)?),[0-9a-f]+\ (L?\".*\"),([0-9a-f]+)\)\ ret= ]]; then
      [ -n "$call" ] && echo "$call -> none"
      text=${BASH_REMATCH[1]}
      title=${BASH_REMATCH[3]}
      style=$((16#${BASH_REMATCH[4]}))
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

# traced_calls FILE FOLDER: the program's own calls to the file system in
# Wine's relay trace FILE, one a line, in their order: "call path", the path
# relative to the installation folder FOLDER, as Windows names it and
# ending in a backslash, which reaches the system in the long form \\?\
# ("." the folder itself), a call on a handle named by the path the handle
# was opened with, and " -> failed" after a call whose result says it failed.
# A call on a handle that none of these calls opened is left out.
# Calls that Windows' own libraries make (the boxes, the start of the
# process) return elsewhere and are left out.
traced_calls() {
  local root
  root=$(trace_text "\\\\?\\$2")
  # The root goes by the environment: awk -v would take its backslashes for
  # escapes.
  grep -a -E '^[0-9a-f]+:(Call|Ret ) (KERNEL32|KERNELBASE)\.' "$1" |
    CRUSTORA_TRACE_ROOT=$root awk -v base="$image_base" -v size="$image_size" -v calls="${CRUSTORA_FILE_SYSTEM_CALLS[*]}" '
      BEGIN {
        root = ENVIRON["CRUSTORA_TRACE_ROOT"]
        n = split(calls, list, " ")
        for (i = 1; i <= n; i++) wanted[list[i]] = 1
        for (i = 0; i < 16; i++) hex[substr("0123456789abcdef", i + 1, 1)] = i
      }
      function number(h,   v, i) {
        v = 0; h = tolower(h)
        for (i = 1; i <= length(h); i++) v = v * 16 + hex[substr(h, i, 1)]
        return v
      }
      # The address a call returns to lies in the program image.
      function own(line,   r) {
        if (!match(line, / ret=[0-9a-f]+$/)) return 0
        r = number(substr(line, RSTART + 5))
        return r >= base && r < base + size
      }
      function relative(p) {
        if (index(p, root) != 1) return p
        p = substr(p, length(root) + 1)
        gsub(/\\\\/, "\\", p)
        return p == "" ? "." : p
      }
      {
        call = $0; sub(/^[0-9a-f]+:(Call|Ret ) [A-Z0-9]+\./, "", call); sub(/\(.*/, "", call)
        if (!(call in wanted) || !own($0)) next
      }
      /:Call / {
        args = $0; sub(/^[^(]*\(/, "", args); sub(/\) ret=[0-9a-f]+$/, "", args)
        if (match(args, /L"([^"\\]|\\.)*"/)) {
          path = relative(substr(args, RSTART + 2, RLENGTH - 3))
        } else {
          # A handle no traced open gave is no file of the store (the
          # 32-bit runtime closes one of its own at the exit).
          split(args, a, ",")
          if (!(a[1] in handles)) { pending = ""; next }
          path = handles[a[1]]
          # A handle closed names no file after: its value comes back.
          if (call == "CloseHandle" || call == "FindClose") delete handles[a[1]]
        }
        pending = call " " path
        next
      }
      pending == "" { next }
      {
        value = $0; sub(/^.* retval=/, "", value); sub(/ ret=.*$/, "", value)
        if (call == "CreateFileW" || call == "FindFirstFileW") {
          failed = value ~ /^f+$/
          if (!failed) handles[sprintf("%08x", number(value))] = substr(pending, length(call) + 2)
        } else if (call == "GetFileAttributesW") {
          failed = value ~ /^f+$/
        } else {
          failed = number(value) == 0
        }
        print pending (failed ? " -> failed" : "")
        pending = ""
      }'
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

# place_installation FOLDER: where the installation lies and how the
# program starts. Sets dir (the installation's Unix folder), win_dir (the
# folder as Windows names it, ending in a backslash), start (the program's
# path as it is started), run_in (the Unix folder it starts in), apart (a
# Unix folder that must hold after the run just what it held before; empty
# for none) and program_folder (0 where the run has no program folder, so
# that nothing may be made in the installation either).
#   NAME                  C:\Crustora-e2e\NAME\ ('/' between its folders),
#                         started by its Unix path
#   S:\NAME, S:\          on the drive S:, started by that path
#   \\server\share\NAME   on the share, started by that path in a current
#                         folder that holds UNC\server\share\NAME\: Wine
#                         names the program UNC\server\share\NAME\..., a
#                         path found from the current folder, no program
#                         folder
place_installation() {
  local folder=$1
  run_in=$install_root apart="" program_folder=1
  case $folder in
    'S:\'*)
      dir="$drive_s/${folder#'S:\'}"
      win_dir="${folder%'\'}\\"
      start="${win_dir}RemoveSampleData.exe"
      ;;
    '\\server\share\'*)
      dir="$share_server/share/${folder#'\\server\share\'}"
      win_dir="$folder\\"
      start="${win_dir}RemoveSampleData.exe"
      run_in="$install_root/current"
      apart=$run_in
      program_folder=0
      ;;
    *)
      dir="$install_root/$folder"
      win_dir="C:\\Crustora-e2e\\${folder//\//\\}\\"
      start="$dir/RemoveSampleData.exe"
      ;;
  esac
}

# start_program FOLDER STORE: lays out the installation with the store the
# case starts from, and starts the program there with its relay trace on.
start_program() {
  local folder=$1 store=$2
  place_installation "$folder"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$exe" "$dir/RemoveSampleData.exe"
  if ! lay_store "$dir" "$store"; then
    fail "the store $store could not be laid out"
    return 1
  fi
  if [ -n "$apart" ]; then
    rm -rf "$apart"
    mkdir -p "$apart/UNC/server/share/${folder#'\\server\share\'}"
    apart_before=$(cd "$apart" && find . | LC_ALL=C sort)
  fi
  # The eventlog channel: Wine's ReportEventW writes an error event's text to
  # it, which is how the trail's events of the Application log are read.
  (cd "$run_in" && WINEDEBUG=-all,+relay,+eventlog exec "${loader[@]}" "$start" </dev/null >/dev/null 2>"$trace") &
  pid=$!
}

# answer_boxes BOXES FOLDER: answers the boxes in order, each as it shows,
# and adds each to wanted as the trace must show it (FOLDER as box_text takes
# it); stops at the first box that does not show or does not go.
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

# same_box TRACED WANTED: whether the box traced is the one wanted; a text
# the trace cut short (L"text"...) is the start of the text wanted.
same_box() {
  local box=$1 want=$2 cut='"... L"'
  [ "$box" = "$want" ] && return 0
  [[ $box == *"$cut"* ]] || return 1
  local shown=${box%%"$cut"*} rest=${box#*"$cut"}
  [[ $want == "$shown"* ]] && [[ $want == *"\" L\"$rest" ]]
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
    elif ! same_box "${traced[i]:-(none)}" "${wanted[i]:-(none)}"; then
      fail "box $((i + 1)): traced ${traced[i]:-(none)}, expected ${wanted[i]:-(none)}"
      ok=0
    fi
  done
}

# check_left LEFT: DATA holds just LEFT, CONTROL is there (and is not where
# the run has no program folder), a configuration left is one whole record,
# and the folder apart holds what it held.
check_left() {
  local left=$1 config="$dir/DATA/Crustora.CFG"
  actual=$(cd "$dir/DATA" 2>/dev/null && LC_ALL=C ls -A | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//') ||
    actual="(no DATA folder)"
  if [ "$actual" != "$left" ]; then
    fail "DATA holds [$actual], expected [$left]"
    ok=0
  fi
  if [ "$program_folder" -eq 1 ] && [ ! -d "$dir/CONTROL" ]; then
    fail "no CONTROL folder"
    ok=0
  elif [ "$program_folder" -eq 0 ] && [ -e "$dir/CONTROL" ]; then
    fail "a CONTROL folder, made where the run has no program folder"
    ok=0
  fi
  if [ -n "$apart" ]; then
    local apart_after
    apart_after=$(cd "$apart" && find . | LC_ALL=C sort)
    if [ "$apart_after" != "$apart_before" ]; then
      fail "the current folder holds [$(comm -13 <(echo "$apart_before") <(echo "$apart_after") | tr '\n' ' ')] made by the run"
      ok=0
    fi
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

# expected_calls LIST: the calls LIST names, a file of tests/wine/ without
# its comments; LIST:no is the run answered No: the lines above the line
# "# answered No: the run ends here", then those below "# every run ends so".
expected_calls() {
  local file="$CRUSTORA_WINE_DIR/${1%:no}"
  if [[ $1 == *:no ]]; then
    sed -n '/^# answered No: the run ends here/q; /^#/d; /^$/d; p' "$file"
    sed -n '/^# every run ends so/,$ { /^#/d; /^$/d; p }' "$file"
  else
    grep -v -e '^#' -e '^$' "$file"
  fi
}

# check_calls LIST FOLDER: the program's calls to the file system, from the
# trace, are those of LIST (expected_calls), in their order; nothing to
# check for an empty LIST. With CRUSTORA_E2E_CALLS_DIR set, each case's calls
# are written there too, as NAME.calls.
check_calls() {
  local list=$1 folder=$2 made difference
  made=$(traced_calls "$trace" "$folder")
  if [ -n "${CRUSTORA_E2E_CALLS_DIR:-}" ]; then
    printf '%s\n' "$made" >"$CRUSTORA_E2E_CALLS_DIR/$case_name.calls"
  fi
  [ -n "$list" ] || return 0
  if ! difference=$(diff -u --label "expected (tests/wine/$list)" --label "made by the run" \
    <(expected_calls "$list") <(printf '%s\n' "$made")); then
    fail "the calls to the file system differ from the list (- listed, + made):"$'\n'"$difference"
    ok=0
  fi
}

# run_case NAME FOLDER STORE BOXES LEFT [TRAIL] [CALLS]
#   FOLDER  the installation folder (see place_installation)
#   STORE   what DATA holds at the start (see lay_store)
#   BOXES   "Title=key=Answer|...": the boxes in order, each with the key
#           that answers it (y, n, Return, Escape) and the button that key
#           gives (OK, Cancel, Yes, No)
#   LEFT    the names left in DATA afterwards, sorted, blank-separated
#   TRAIL   the start of a line the trail must hold (check_trail)
#   CALLS   the list of file-system calls the run makes (check_calls)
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

# run_once FOLDER STORE BOXES LEFT [TRAIL] [CALLS]: one run of the case; returns 0
# when it passed, 2 when it failed only because a box the trace shows it
# asked for, unanswered, never reached the screen, 1 otherwise.
run_once() {
  local folder=$1 store=$2 boxes=$3 left=$4 trail=${5:-} calls=${6:-}
  local dir win_dir start run_in apart apart_before program_folder pid seen=() wanted=() ok=1
  local never_on_screen=0 actual
  if ! start_program "$folder" "$store"; then
    rm -rf "$dir" "$apart"
    return 1
  fi
  answer_boxes "$boxes" "$win_dir"
  await_exit
  check_trace
  check_left "$left"
  check_trail "$trail"
  check_calls "$calls" "$win_dir"
  rm -rf "$dir" "$apart"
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
    same_box "${traced[i]}" "${wanted[i]}" || return 1
  done
  same_box "${traced[last]}" "${wanted[last]% -> *} -> none"
}

all_seven="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"

# The start-up check runs first: it passes a consistent sample silently;
# on a fresh installation it writes a new store's configuration, whose serial
# is not the sample's; on serials that disagree it stops with its message,
# and the removal runs all the same. Escape on the Yes/No box gives Cancel
# under Wine (Windows ignores it there): anything but Yes deletes nothing.
#        case                folder              store              boxes                                                                   left in DATA
# A removal answered Yes or No, and a new store, make the file-system calls
# that removal.calls and new-store.calls list, no more and no fewer.
run_case sample-yes          "Shop"              sample-and-notes   "Delete Data Directory?=y=Yes|Crustora=Return=OK"                       "Notes.TXT" \
  '' removal.calls
run_case sample-no           "Shop"              sample             "Delete Data Directory?=n=No"                                           "$all_seven" \
  '' removal.calls:no
run_case sample-escape       "Shop"              sample             "Delete Data Directory?=Escape=Cancel"                                  "$all_seven"
run_case not-the-sample      "Shop"              other-serial       "Error!=Return=OK"                                                      "$all_seven"
run_case fresh-installation  "Shop"              none               "Error!=Return=OK"                                                      "Crustora.CFG" \
  '' new-store.calls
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

# From a share, Wine names the program UNC\server\share\...: found from the
# current folder, that is no program folder, and the run makes nothing,
# neither on the share nor in the current folder that holds a folder of that
# name.
run_case share-as-wine-names-it '\\server\share\Crustora' sample "File Creation ERROR!=Return=OK" "$all_seven"
# A folder of 300 characters, past the 260 that a path may have in the usual
# form: every path reaches the system in the long form, and the box names the
# folder as the user knows it, without that form.
long_folder="$(printf 'Shop %0135d' 0)/$(printf 'Till %0138d' 0)"
run_case long-folder "$long_folder" none "Error!=Return=OK" "Crustora.CFG"
# Where shops put it: a mapped drive, and the drive's root.
run_case mapped-drive 'S:\Crustora' sample "Delete Data Directory?=y=Yes|Crustora=Return=OK" ""
run_case drive-root   'S:\'         none   "Error!=Return=OK"                               "Crustora.CFG"

rm -rf "$install_root"
echo "end to end: $passes passed, $failures failed"
if [ $((passes + failures)) -eq 0 ]; then
  echo "FAIL no case ran: ${only_cases[*]}" >&2
  exit 1
fi
[ $failures -eq 0 ]
