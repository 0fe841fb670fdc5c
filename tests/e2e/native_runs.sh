#!/usr/bin/env bash
# End-to-end runs of the POSIX build. Each case lays out an installation with
# a copy of the utility and the store it starts from, runs the utility with
# answers on standard input (once, or several times in a row), and checks the
# exit code and the empty standard output of every run, the boxes each run
# showed on standard error, the files left in the store's folder, and the
# case's own checks of what it is about.
set -uo pipefail
utility=$1
make_sample_store=$2
hold_lease=$3  # holds a read lease on a file until its input ends
source "$(dirname "$0")/../../scripts/lib.sh"

work=$(mktemp -d)
mounted=()  # FUSE views to unmount
holders=()  # processes ended with the cases: holders of a store file, a mount namespace
cleanup() {
  local view holder
  for holder in "${holders[@]}"; do kill "$holder" 2>/dev/null; done
  for view in "${mounted[@]}"; do fusermount3 -u "$view" 2>/dev/null || umount "$view"; done
  chmod -R u+w "$work"
  rm -rf "$work"
}
trap cleanup EXIT
# The rights of what a run creates are checked under the usual umask.
umask 022
failures=0
passed=0
failed_cases=0

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failures=$((failures + 1))
}

# start_case NAME: a case of its own steps, in a new installation $dir with
# the store's folder $data; finish_case [NOTE] counts it, passed when no
# check failed since it started (case_failures), with NOTE after its name.
start_case() {
  case_name=$1
  case_failures=$failures
  dir=$work/$case_name
  data=$dir/DATA
  mkdir -p "$dir"
  cp "$utility" "$dir/remove-sample-data"
}
finish_case() {
  if [ $failures -eq "$case_failures" ]; then
    echo "ok   $case_name${1:+ $1}"
    passed=$((passed + 1))
  else
    failed_cases=$((failed_cases + 1))
  fi
}

# lay_store KIND: the installation $dir starts from; sets $data, the store's
# folder that the files left are read from.
lay_store() {
  data=$dir/DATA
  case $1 in
    none) ;;  # a fresh installation: no DATA folder at all
    sample) "$make_sample_store" "$dir" >/dev/null ;;
    # A sample whose configuration says version 2.0 (bytes 532 to 535).
    sample-of-2.0)
      "$make_sample_store" "$dir" >/dev/null
      printf '\x00\x00\x60\x40' | dd of="$dir/DATA/Crustora.CFG" bs=1 seek=532 conv=notrunc status=none
      ;;
    extras-differ) "$make_sample_store" "$dir" --extras-serial 500 >/dev/null ;;
    # The sample's six data files without a configuration.
    data-files-only)
      "$make_sample_store" "$dir" >/dev/null
      rm "$dir/DATA/Crustora.CFG"
      ;;
    # A configuration that asks for a new store, over data files of another.
    new-store-over-old-files)
      "$make_sample_store" "$dir" --serial 0 --extras-serial 500 --customer-serial 500 >/dev/null
      ;;
    # The store in folders of another letter case, as a Windows installation
    # may have them.
    sample-in-lower-case-folders)
      "$make_sample_store" "$dir" >/dev/null
      mv "$dir/DATA" "$dir/data"
      mkdir "$dir/control"
      data=$dir/data
      ;;
    # No database, only a configuration that links to 2048 zero bytes outside
    # the store (a store without a database, were the link followed).
    configuration-links-to-zeros)
      mkdir "$dir/DATA"
      head -c 2048 /dev/zero >"$dir.zeros"
      ln -s "$dir.zeros" "$dir/DATA/Crustora.CFG"
      ;;
    # A sample whose history file is a link to a file outside the store.
    sample-with-linked-history)
      "$make_sample_store" "$dir" >/dev/null
      printf 'outside\n' >"$dir.outside"
      rm "$dir/DATA/CrusHist.DAT"
      ln -s "$dir.outside" "$dir/DATA/CrusHist.DAT"
      ;;
    # DATA/ and CONTROL/ are links an administrator made to a shared folder.
    sample-in-linked-folders)
      mkdir -p "$dir.shared"
      "$make_sample_store" "$dir.shared" >/dev/null
      mkdir "$dir.shared/CONTROL"
      ln -s "$dir.shared/DATA" "$dir/DATA"
      ln -s "$dir.shared/CONTROL" "$dir/CONTROL"
      ;;
    # The sample, its configuration hidden (Wine's attribute text).
    sample-hidden-configuration)
      "$make_sample_store" "$dir" >/dev/null
      setfattr -n user.DOSATTRIB -v '"0x2"' "$dir/DATA/Crustora.CFG"
      ;;
    # The sample, its configuration read-only (no write permission bit).
    sample-read-only-configuration)
      "$make_sample_store" "$dir" >/dev/null
      chmod a-w "$dir/DATA/Crustora.CFG"
      ;;
    # DATA/ a link to a folder on a medium that is not mounted.
    data-links-to-nowhere)
      ln -s "$dir.medium/DATA" "$dir/DATA"
      ;;
    # A DATA/ that only the shop's group may enter, and a program folder that
    # others may not write: what the run makes gives no one more than that.
    private-folders)
      mkdir "$dir/DATA"
      chmod 0770 "$dir/DATA"
      chmod 0750 "$dir"
      ;;
    # A fresh installation in a program folder that no one may write (root
    # still may), and one whose DATA/ and CONTROL/ no one may write: what the
    # run makes is its owner's to write all the same.
    read-only-program-folder) chmod 0555 "$dir" ;;
    read-only-store-folders)
      mkdir "$dir/DATA" "$dir/CONTROL"
      chmod 0555 "$dir/DATA" "$dir/CONTROL"
      ;;
    # The sample store seen through a FUSE view (bindfs) of the folder that
    # holds it, while a program holds a data file open through that folder:
    # the view's lease cannot see that opener.
    sample-through-a-view)
      mkdir "$dir.behind" "$dir/DATA"
      "$make_sample_store" "$dir.behind" >/dev/null
      bindfs "$dir.behind/DATA" "$dir/DATA" || { fail "bindfs could not mount the view"; return 1; }
      mounted+=("$dir/DATA")
      sleep 1000 <"$dir.behind/DATA/CrusCust.DAT" &
      holders+=($!)
      ;;
    # DATA/ an overlay whose upper folder holds the sample; another program
    # holds the customer file open through the upper folder, an open that no
    # lease on the overlay's file sees.
    sample-through-an-overlay)
      mkdir "$dir.lower" "$dir.work" "$dir.sample" "$dir/DATA"
      "$make_sample_store" "$dir.sample" >/dev/null
      mv "$dir.sample/DATA" "$dir.upper"
      mount -t overlay overlay -o "lowerdir=$dir.lower,upperdir=$dir.upper,workdir=$dir.work" "$dir/DATA" ||
        { fail "the overlay could not be mounted"; return 1; }
      mounted+=("$dir/DATA")
      sleep 1000 <"$dir.upper/CrusCust.DAT" &
      holders+=($!)
      ;;
    # No configuration; files of the new configuration's own names: what a
    # run that ended early left (an empty Crustora.CFG.new00, a whole new
    # store's record in Crustora.CFG.new01), and the shop's own files of such
    # names, which are not a run's.
    leftovers-and-shop-files)
      mkdir "$dir/DATA"
      : >"$dir/DATA/Crustora.CFG.new00"
      "$make_sample_store" "$dir.other" >/dev/null
      printf 'the shop saved these 41 bytes here\r\n...' >"$dir/DATA/Crustora.CFG.new03"
      printf 'kept\r\n' >"$dir/DATA/Crustora.CFG.new42"
      : >"$dir/DATA/crustora.cfg.NEW16"
      cp "$dir.other/DATA/Crustora.CFG" "$dir/DATA/Crustora.CFG.new05"  # the sample's record
      mkdir "$dir.fresh"
      cp "$utility" "$dir.fresh/remove-sample-data"
      "$dir.fresh/remove-sample-data" </dev/null 2>/dev/null
      cp "$dir.fresh/DATA/Crustora.CFG" "$dir/DATA/Crustora.CFG.new01"
      ;;
    # No configuration; all sixteen names a run first takes held by read-only
    # files that no run can remove.
    read-only-leftovers)
      mkdir "$dir/DATA"
      for n in $(seq -w 0 15); do : >"$dir/DATA/Crustora.CFG.new$n"; done
      chmod a-w "$dir"/DATA/Crustora.CFG.new*
      ;;
    *)
      fail "unknown store $1"
      return 1
      ;;
  esac
  # The configuration as laid, for the cases that check it stays unchanged.
  if [ -f "$data/Crustora.CFG" ]; then cp "$data/Crustora.CFG" "$dir.cfg"; fi
}

# traced COMMAND...: runs COMMAND, strace and the utility it traces, with
# LeakSanitizer off: it stops the world with ptrace, which a traced process
# cannot do, and would end a run of the sanitize build (which runs these
# cases too) at its exit.
traced() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"; }

# run_killed RUN CALL: runs the utility as a crash would end it: killed
# (SIGKILL) when it enters its first system call CALL, by strace. Its standard
# error is kept in $dir.err.RUN.
run_killed() {
  local run=$1 call=$2 status
  # The braces take the shell's own note of the kill.
  {
    traced strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=SIGKILL:when=1 \
      "$dir/remove-sample-data" </dev/null >"$dir.out" 2>"$dir.err.$run"
  } 2>/dev/null
  status=$?
  [ "$status" -eq 137 ] || fail "run $run: not killed at its first $call (exit code $status)"
}

# run_utility RUN ANSWERS [VARIABLE=VALUE...]: runs the utility with the
# answers (printf escapes, \n ends a line) as its input and the variables in
# its environment; its standard error is kept in $dir.err.RUN.
run_utility() {
  local run=$1 answers=$2 status
  shift 2
  # From a file, not a pipe: a run that reads none of its answers must not
  # leave the writer of a pipe to die of SIGPIPE and fail the case.
  printf '%b' "$answers" >"$dir.in.$run"
  env "$@" "$dir/remove-sample-data" <"$dir.in.$run" >"$dir.out" 2>"$dir.err.$run"
  status=$?
  [ "$status" -eq 0 ] || fail "run $run: exit code $status"
  [ ! -s "$dir.out" ] || fail "run $run: standard output not empty: $(cat "$dir.out")"
}

# The titles of the boxes run RUN showed, in order, separated by "|".
boxes_seen() {
  grep -E '^\[.*\]$' "$dir.err.$1" | sed 's/^\[//; s/\]$//' | paste -sd '|' -
}

# expect_boxes RUN BOXES
expect_boxes() {
  [ "$(boxes_seen "$1")" = "$2" ] || fail "run $1: boxes seen [$(boxes_seen "$1")], expected [$2]"
}

# The names in a folder, sorted, blank-separated.
names_in() {
  (cd "$1" 2>/dev/null && LC_ALL=C ls -A | LC_ALL=C sort | paste -sd ' ' -)
}

# The bytes of the configuration from OFFSET on, COUNT of them, in hex.
cfg_bytes() {
  od -An -tx1 -j"$1" -N"$2" "$data/Crustora.CFG" | tr -d ' \n'
}

# check NAME: one of the checks a case names in its last column, on the
# installation after its last run ($dir.err is that run's standard error).
check() {
  local err=$dir.err
  case $1 in
    removal-conversation)  # the exact terminal conversation of a removal
      [ "$(cat "$err")" = "$(printf '[Delete Data Directory?]\nRemove Sample Data from Crustora ?\n(y/N) \n[Crustora]\nSample Data Removed!\n')" ] ||
        fail "conversation: $(cat "$err")"
      ;;
    control-made) [ -d "$dir/CONTROL" ] || fail "CONTROL not created" ;;
    asked-again)  # an unclear answer asks again, the empty line is No
      [ "$(grep -o '(y/N) ' "$err" | wc -l)" -eq 2 ] || fail "an unclear answer is not asked again"
      ;;
    version-stamped)  # 2.1 = 0x40066666 little-endian
      [ "$(cfg_bytes 532 4)" = "66660640" ] || fail "ConfigVersion not stamped 2.1: $(cfg_bytes 532 4)"
      ;;
    not-sample-text)
      grep -qxF "Data in $dir/DATA/ is NOT Sample Data!" "$err" || fail "text: $(cat "$err")"
      ;;
    configuration-whole)
      [ "$(stat -c %s "$data/Crustora.CFG")" -eq 2048 ] || fail "configuration not 2048 bytes"
      ;;
    configuration-unchanged)
      cmp -s "$data/Crustora.CFG" "$dir.cfg" || fail "configuration changed"
      ;;
    serial-of-the-clock)  # 4 July 2024 is day 186: 1864950725 = 0x6F28E3C5
      [ "$(cfg_bytes 195 4)" = "c5e3286f" ] || fail "serial: $(cfg_bytes 195 4)"
      [ "$(dd if="$data/Crustora.CFG" bs=1 skip=426 count=2 status=none)" = "07" ] ||
        fail "Month426: $(cfg_bytes 426 2)"
      ;;
    serials-message)
      grep -qxF "numbers are different!  Please" "$err" || fail "serial message lines"
      ;;
    new-store-confirmation)  # Yes is the default of a new-store confirmation
      grep -qxF "Delete File: CrusExtr.DAT" "$err" || fail "confirmation text"
      grep -qF "(Y/n) " "$err" || fail "Yes is the default of a new-store confirmation"
      ;;
    no-second-folders)  # the folders as laid used, no DATA/ or CONTROL/ beside them
      [ "$(ls "$dir")" = "$(printf 'control\ndata\nremove-sample-data')" ] ||
        fail "folders: $(names_in "$dir")"
      ;;
    link-target-untouched)
      cmp -s "$dir.zeros" <(head -c 2048 /dev/zero) || fail "the link's target was written"
      [ -L "$dir/DATA/Crustora.CFG" ] || fail "the link went"
      ;;
    outside-untouched)
      [ "$(cat "$dir.outside")" = outside ] || fail "the target of the removed link changed or went"
      ;;
    nothing-at-the-target)
      [ ! -e "$dir.medium" ] || fail "made at the link's target: $(find "$dir.medium")"
      [ -L "$dir/DATA" ] || fail "the folder link was replaced"
      ;;
    # Under umask 022, in a DATA/ of 0770: 0666 limited by the folder is 0660,
    # and by the umask 0640 (no longer 0644, which any user could read); in a
    # program folder of 0750, CONTROL/ is 0750.
    rights-of-the-folders)
      [ "$(stat -c %a "$data/Crustora.CFG")" = 640 ] ||
        fail "Crustora.CFG is $(stat -c %a "$data/Crustora.CFG") in a DATA/ of 0770"
      [ "$(stat -c %a "$dir/CONTROL")" = 750 ] ||
        fail "CONTROL is $(stat -c %a "$dir/CONTROL") in a folder of 0750"
      ;;
    # Under umask 022, whatever the folder gives: the owner reads and writes
    # the configuration made, and reads, writes and searches a folder made.
    configuration-0644)
      [ "$(stat -c %a "$data/Crustora.CFG")" = 644 ] ||
        fail "Crustora.CFG is $(stat -c %a "$data/Crustora.CFG"), not 644"
      ;;
    folders-made-0755)
      [ "$(stat -c %a "$dir/DATA")" = 755 ] || fail "DATA is $(stat -c %a "$dir/DATA"), not 755"
      [ "$(stat -c %a "$dir/CONTROL")" = 755 ] ||
        fail "CONTROL is $(stat -c %a "$dir/CONTROL"), not 755"
      ;;
    folder-links-kept)
      if [ ! -L "$dir/DATA" ] || [ ! -L "$dir/CONTROL" ]; then fail "a folder link was replaced"; fi
      [ -z "$(names_in "$dir.shared/DATA")" ] ||
        fail "left in the linked store: $(names_in "$dir.shared/DATA")"
      ;;
    creation-error-text)
      [ "$(cat "$err")" = "$(printf '[File Creation ERROR!]\nError Creating File!  Check Drive Space\nor Network rights for this workstation!\n')" ] ||
        fail "conversation: $(cat "$err")"
      ;;
    *) fail "unknown check $1" ;;
  esac
}

# run_case NAME STORE CLOCK ANSWERS BOXES LEFT CHECKS
#   STORE    what the installation holds at the start (see lay_store)
#   CLOCK    "-", or the local time the clock is stopped at (libfaketime)
#   ANSWERS  the input of each run, runs separated by ";" (printf escapes;
#            an empty input is the end of input at once)
#   BOXES    the titles each run shows, in order, separated by "|"; runs
#            separated by ";"
#   LEFT     the names left in the store's folder, sorted, blank-separated
#   CHECKS   the case's own checks (see check), blank-separated
run_case() {
  local store=$2 clock=$3 answers=$4 boxes=$5 left=$6 checks=$7
  local run environment=() inputs expected name
  start_case "$1"
  if lay_store "$store"; then
    if [ "$clock" != - ]; then
      local faketime
      if faketime=$(faketime_library); then
        environment=(LD_PRELOAD="$faketime" FAKETIME="$clock")
      else
        fail "the clock cannot be set to $clock"
      fi
    fi
    IFS=';' read -r -a inputs <<<"$answers"
    IFS=';' read -r -a expected <<<"$boxes"
    # A trailing empty input is a run too (read drops it).
    [[ $answers != *';' ]] || inputs+=("")
    [[ $boxes != *';' ]] || expected+=("")
    [ ${#inputs[@]} -gt 0 ] || inputs=("")
    [ ${#expected[@]} -eq ${#inputs[@]} ] ||
      fail "${#inputs[@]} runs answered, boxes given for ${#expected[@]}"
    if [ $failures -eq "$case_failures" ]; then
      for run in "${!inputs[@]}"; do
        run_utility "$run" "${inputs[run]}" "${environment[@]}"
        [ "$(boxes_seen "$run")" = "${expected[run]}" ] ||
          fail "run $run: boxes seen [$(boxes_seen "$run")], expected [${expected[run]}]"
      done
      cp "$dir.err.$run" "$dir.err"
      [ "$(names_in "$data")" = "$left" ] || fail "files left: [$(names_in "$data")] expected: [$left]"
      for name in $checks; do check "$name"; done
    fi
  fi
  finish_case
}

all="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"
delete="Delete Data Directory?"
clock="2024-07-04 13:45:07.250"

# The start-up check runs first: it passes a consistent sample silently and
# stamps the version before the removal reads the record; on a fresh
# installation it writes a new store's configuration, whose serial is not the
# sample's; on serials that disagree it stops with its message, and the
# removal asks all the same; a new store over another's data files is
# confirmed file by file, and refused. The removal asks for a Yes; an unclear
# answer asks again, an empty line and the end of input are No.
#        case                   store                        clock    answers     boxes                     left           checks
run_case sample-yes             sample                       -        'y\n'       "$delete|Crustora"        ""             "removal-conversation control-made"
run_case sample-default         sample                       -        'maybe\n\n' "$delete"                 "$all"         "asked-again"
run_case sample-eof             sample                       -        ''          "$delete"                 "$all"         ""
run_case version-stamp          sample-of-2.0                -        'n\n'       "$delete"                 "$all"         "version-stamped"
run_case fresh                  none                         -        ''          "Error!"                  "Crustora.CFG" "not-sample-text configuration-whole control-made"
run_case fresh-serial           none                         "$clock" ''          "Error!"                  "Crustora.CFG" "serial-of-the-clock configuration-whole"
run_case second-run             sample                       -        'y\n;'      "$delete|Crustora;Error!" "Crustora.CFG" "configuration-whole"
run_case inconsistent           extras-differ                -        'n\n'       "Critical ERROR!|$delete" "$all"         "serials-message"
run_case refused-new-store      new-store-over-old-files     -        'n\n'       "Confirm|WARNING!|Error!" "$all"         "new-store-confirmation configuration-unchanged"
# Folders of another letter case are used as they are; store files that are
# links are never read or written through (a configuration that is a link
# cannot be opened, which the check reports as a configuration it cannot
# write, and nothing else happens; a data file that is a link
# goes as a link, and what it points at stays); folders that are links are
# followed.
run_case lower-case-folders     sample-in-lower-case-folders -        'y\n'       "$delete|Crustora"        ""             "no-second-folders"
run_case links-out-of-the-store configuration-links-to-zeros -        ''          "File Creation ERROR!"    "Crustora.CFG" "link-target-untouched"
run_case link-in-a-sample-store sample-with-linked-history   -        'y\n'       "$delete|Crustora"        ""             "outside-untouched"
run_case folders-are-links      sample-in-linked-folders     -        'y\n'       "$delete|Crustora"        ""             "folder-links-kept"

# A configuration that the open refuses (read-only; on Windows also one that
# another program holds exclusively, which POSIX has no way to do): the file
# creation error at once, nothing asked, nothing deleted or written, and the
# removal, which cannot open it either, ends without a word.
#        case                   store                          clock answers boxes                   left   checks
run_case read-only-configuration sample-read-only-configuration -    'y\n'   "File Creation ERROR!"  "$all" "creation-error-text configuration-unchanged"
# A hidden configuration of the sample: the start-up check does not see it,
# would set up a new store, and refuses to write over it; the removal reads
# it afresh, asks, and a Yes deletes the six data files. The hidden
# configuration stays as it was.
run_case hidden-sample-configuration sample-hidden-configuration - 'y\n' "File Creation ERROR!|$delete|Crustora" "Crustora.CFG" "configuration-unchanged"

# A run that sets up a new store, killed where a crash would end it (before
# it writes the new record, before the record is on the disk, before the
# record takes its name), leaves a store the next start can use: that start
# makes the configuration whole and removes what the killed run left.
for call in pwrite64 fsync renameat2; do
  start_case "killed-at-$call"
  run_killed 0 "$call"
  [ ! -e "$data/Crustora.CFG" ] || fail "the killed run left a configuration: $(names_in "$data")"
  run_utility 1 ''
  [ "$(boxes_seen 1)" = "Error!" ] || fail "the next start showed [$(boxes_seen 1)], expected [Error!]"
  [ "$(names_in "$data")" = Crustora.CFG ] || fail "files left: [$(names_in "$data")]"
  cp "$dir.err.1" "$dir.err"
  check configuration-whole
  finish_case
done

# What a new store removes of the names of its own is only what a run left
# there (an empty file, a new store's record), never a file of the shop's;
# leftovers that cannot be removed do not stop a new store, run after run.
sixteen=$(for n in $(seq -w 0 15); do printf 'Crustora.CFG.new%s ' "$n"; done)
run_case leftovers-and-shop-files leftovers-and-shop-files -  ''          "Error!"                  "Crustora.CFG Crustora.CFG.new03 Crustora.CFG.new05 Crustora.CFG.new42 crustora.cfg.NEW16" "configuration-whole"
run_case read-only-leftovers    read-only-leftovers          -        ';'         "Error!;Error!"           "Crustora.CFG ${sixteen% }" "configuration-whole"

# A run killed at any system call, as a crash would end it, and started
# again with Yes to every box, leaves nothing under a name of its own: no
# file under a deletion's private name (.<name>.<inode>.removing), which that
# start finishes, and no new configuration's own file (Crustora.CFG.new00
# ...); and a store the next start can use: no configuration, or a whole
# record. The run is traced once to learn its calls, then killed at each
# occurrence of each call in turn: a sample removal answered Yes, and a new
# store set up over another store's data files, each deletion answered Yes.
yes_to_all='y\ny\ny\ny\ny\ny\ny\ny\ny\n'
killed_at_every_call() {
  local name=$1 store=$2 call count occurrence status left kills=0
  start_case "$name"
  lay_store "$store"
  local answers=$work/$name.answers
  printf '%b' "$yes_to_all" >"$answers"
  traced strace -qq -o "$work/$name.trace" "$dir/remove-sample-data" <"$answers" >/dev/null 2>&1
  # The program's own calls begin where main does: its first call ignores
  # SIGPIPE (src/main/posix_main.cpp). What comes before is the dynamic
  # loader's and, in the sanitize build, the sanitizer runtime's, which hold
  # no file of the store. Each call the program made, with how often it was
  # made before main and from main on: "before count call".
  local first calls
  first=$(grep -n -m1 '^rt_sigaction(SIGPIPE, {sa_handler=SIG_IGN' "$work/$name.trace" | cut -d: -f1)
  if [ -z "$first" ]; then
    fail "strace saw no call of the program's main"
    finish_case
    return
  fi
  calls=$(awk -v first="$first" '
    match($0, /^[a-z0-9_]+\(/) {
      call = substr($0, 1, RLENGTH - 1)
      if (NR < first) before[call]++; else after[call]++
    }
    END { for (call in after) print before[call] + 0, after[call], call }' "$work/$name.trace" |
    sort -k3)
  [ -n "$calls" ] || fail "strace saw no call of the run"
  rm -rf "$dir"
  local before
  while read -r before count call; do
    for occurrence in $(seq $((before + 1)) $((before + count))); do
      dir=$work/$name-$call-$occurrence
      mkdir -p "$dir"
      cp "$utility" "$dir/remove-sample-data"
      lay_store "$store"
      # The braces take the shell's own note of the kill.
      {
        traced strace -qq -o /dev/null -e trace="$call" -e inject="$call":signal=SIGKILL:when="$occurrence" \
          "$dir/remove-sample-data" <"$answers" >/dev/null 2>&1
      } 2>/dev/null
      status=$?
      [ "$status" -eq 137 ] || fail "not killed at $call #$occurrence (exit code $status)"
      "$dir/remove-sample-data" <"$answers" >"$dir.out" 2>"$dir.err"
      status=$?
      [ "$status" -eq 0 ] || fail "killed at $call #$occurrence, the next start: exit code $status"
      left=$(names_in "$data" | tr ' ' '\n' | grep -E '^\..*\.removing$|^Crustora\.CFG\.new[0-9][0-9]$' | paste -sd ' ' -)
      [ -z "$left" ] || fail "killed at $call #$occurrence, left after the next start: $left"
      if [ -e "$data/Crustora.CFG" ] && [ "$(stat -c %s "$data/Crustora.CFG")" -ne 2048 ]; then
        fail "killed at $call #$occurrence: a configuration of $(stat -c %s "$data/Crustora.CFG") bytes"
      fi
      kills=$((kills + 1))
      rm -rf "$dir" "$dir".*
    done
  done <<<"$calls"
  finish_case "($kills runs killed, each at one call, and started again)"
}
killed_at_every_call killed-at-every-call-of-a-removal sample
killed_at_every_call killed-at-every-call-of-a-new-store new-store-over-old-files

# A limit on the size of the files a run may write (ulimit -f 1: 1024 bytes,
# half a configuration record) never ends a run: the write past it fails as
# on a full disk, the run shows its boxes and ends with exit code 0, and no
# configuration is left written in part (none, or a whole record): a new
# store's record cut at the limit in its own file never takes the name
# Crustora.CFG. The next start, without the limit, uses what is left.
# size_limited_case NAME STORE ANSWER BOXES NEXT_BOXES LEFT: a run under the
# limit answered ANSWER shows BOXES; the next start, without it, shows
# NEXT_BOXES and leaves LEFT.
size_limited_case() {
  local store=$2 answer=$3 limited_boxes=$4 next_boxes=$5 left=$6 status
  start_case "$1"
  lay_store "$store"
  printf '%s\n' "$answer" >"$dir.in.0"
  # In a subshell, so that the limit is the run's alone. The braces take the
  # shell's own note of a run ended by the signal.
  { (ulimit -f 1 && exec "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0"); } 2>/dev/null
  status=$?
  [ "$status" -eq 0 ] || fail "exit code $status under a file-size limit"
  [ "$(boxes_seen 0)" = "$limited_boxes" ] ||
    fail "boxes seen [$(boxes_seen 0)], expected [$limited_boxes]"
  if [ -e "$data/Crustora.CFG" ] && [ "$(stat -c %s "$data/Crustora.CFG")" -ne 2048 ]; then
    fail "a configuration written in part: $(stat -c %s "$data/Crustora.CFG") bytes"
  fi
  run_utility 1 "$answer\n"
  [ "$(boxes_seen 1)" = "$next_boxes" ] ||
    fail "the next start showed [$(boxes_seen 1)], expected [$next_boxes]"
  [ "$(names_in "$data")" = "$left" ] || fail "files left: [$(names_in "$data")] expected: [$left]"
  cp "$dir.err.1" "$dir.err"
  check configuration-whole
  finish_case
}
#                 case                     store  answer boxes under the limit  boxes of the next start left
size_limited_case file-size-limit-none-y   none   y      "Error!"               "Error!"                "Crustora.CFG"
size_limited_case file-size-limit-sample-n sample n      "$delete"              "$delete"               "$all"
size_limited_case file-size-limit-sample-y sample y      "$delete|Crustora"     "Error!"                "Crustora.CFG"

# A run short of descriptors (ulimit -n 6: the three standard ones, the
# store's lock, the new configuration's own file and the run's hold on it)
# cannot open a data file to delete it: that is no refusal of the file, and
# the new store stops as after a No, before anything is written (the
# sample's history and the rest stay, no configuration is named beside
# them). The next start, without the limit, asks again and sets up the store.
# Under the sanitizers their runtime takes descriptors of its own (the check
# of an object's dynamic type opens a pipe), so a limit of six leaves the
# program fewer than it is given: the build without them runs this case.
start_case descriptor-limit-new-store
if [ -n "${CRUSTORA_SANITIZED:-}" ]; then
  echo "skip $case_name (run by the build without the sanitizers)"
else
  lay_store data-files-only
  printf 'y\ny\ny\ny\ny\ny\n' >"$dir.in.0"
  # The redirections first: the shell needs descriptors of its own for them.
  # Whatever else the test's runner left open is closed, so that the run has
  # exactly those six.
  (
    for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
    done
    exec <"$dir.in.0" >"$dir.out" 2>"$dir.err.0" && ulimit -n 6 && exec "$dir/remove-sample-data"
  )
  status=$?
  [ "$status" -eq 0 ] || fail "exit code $status short of descriptors"
  [ "$(boxes_seen 0)" = "Confirm|WARNING!|Error!" ] ||
    fail "boxes seen [$(boxes_seen 0)], expected [Confirm|WARNING!|Error!]"
  six="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT"
  [ "$(names_in "$data")" = "$six" ] || fail "files left: [$(names_in "$data")] expected: [$six]"
  run_utility 1 'y\ny\ny\ny\ny\ny\n'
  [ "$(boxes_seen 1)" = "Confirm|Confirm|Confirm|Confirm|Confirm|Confirm|Error!" ] ||
    fail "the next start showed [$(boxes_seen 1)]"
  [ "$(names_in "$data")" = "Crustora.CFG" ] || fail "files left: [$(names_in "$data")]"
  cp "$dir.err.1" "$dir.err"
  finish_case
fi

# A full disk whose folder has no room for a longer name (an ext4 of 1 KiB
# blocks, every block taken, the folder's one block filled with names): a
# configuration of serial 0 beside the sample's six data files, Yes to every
# question. The first deletion cannot move its file to its private name
# (ENOSPC), which says nothing about the file: the new store stops as after a
# No, before anything is written (were it written beside the six files, every
# later start would show "Critical ERROR!"). Once there is room, the next
# start asks again and sets up the store. The file system is mounted in a
# private mount namespace (its own process, entered for each step), which
# takes the mount with it however the case ends; the run cannot make its
# lock's file in the full folder, so a former run's empty one is there.
start_case full-folder-new-store
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  fail "a private mount namespace needs root (unshare -m)"
else
  unshare -m --propagation private sleep 1000 &
  namespace=$!
  holders+=("$namespace")
  for _ in $(seq 1 100); do
    [ "$(readlink "/proc/$namespace/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ] && break
    sleep 0.05
  done
  in_namespace() { nsenter -t "$namespace" -m -- "$@"; }
  mkdir -p "$data" "$dir/CONTROL"
  truncate -s 1M "$dir.img"
  if ! mkfs.ext4 -q -b 1024 -m 0 -N 1024 -O ^has_journal "$dir.img" ||
    ! in_namespace mount -o loop "$dir.img" "$data"; then
    fail "no ext4 of 1 KiB blocks could be mounted"
  else
    in_namespace bash -c '
      "$1" "$2" --serial 0 --extras-serial 12345678 --customer-serial 12345678 >/dev/null &&
        : >"$2/DATA/RemoveSampleData.lock" &&
        cp "$2/DATA/Crustora.CFG" "$2.cfg" || exit 1
      dd if=/dev/zero of="$2/DATA/fill" bs=1k status=none 2>/dev/null
      n=0
      while { : >"$2/DATA/f$n"; } 2>/dev/null; do n=$((n + 1)); done
      ! { : >"$2/DATA/.CrusExtr.DAT.1000.removing"; } 2>/dev/null' _ "$make_sample_store" "$dir" ||
      fail "the folder still has room for a private name"
    printf 'y\ny\ny\ny\ny\ny\n' >"$dir.in.0"
    in_namespace "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0"
    status=$?
    [ "$status" -eq 0 ] || fail "run 0: exit code $status"
    expect_boxes 0 "Confirm|WARNING!|Error!"
    in_namespace cmp -s "$data/Crustora.CFG" "$dir.cfg" || fail "configuration changed"
    stayed=$(in_namespace bash -c 'cd "$1" && ls -A | grep -Ev "^(f[0-9]*|fill|lost\+found)$" | LC_ALL=C sort | paste -sd " " -' _ "$data")
    [ "$stayed" = "$all" ] || fail "files left: [$stayed] expected: [$all]"
    in_namespace bash -c 'rm "$1"/fill "$1"/f[0-9]*' _ "$data"
    for run in 1 2; do
      printf 'y\ny\ny\ny\ny\ny\n' >"$dir.in.$run"
      in_namespace "$dir/remove-sample-data" <"$dir.in.$run" >"$dir.out" 2>"$dir.err.$run"
    done
    expect_boxes 1 "Confirm|Confirm|Confirm|Confirm|Confirm|Confirm|Error!"
    expect_boxes 2 "Error!"
    stayed=$(in_namespace bash -c 'cd "$1" && ls -A | LC_ALL=C sort | paste -sd " " -' _ "$data")
    [ "$stayed" = "Crustora.CFG lost+found" ] || fail "files left once there is room: [$stayed]"
    in_namespace cp "$data/Crustora.CFG" "$dir.new.cfg"
    [ "$(stat -c %s "$dir.new.cfg")" -eq 2048 ] || fail "the new configuration is not 2048 bytes"
  fi
  kill "$namespace" 2>/dev/null
  wait "$namespace" 2>/dev/null
fi
finish_case

# A run started without standard error, or without standard output and
# error, a "y" waiting on its input: the missing descriptors are opened on
# the null device, for reading only, before any file is, so that no file of
# the store takes their numbers (the store's lock took 2, every box was
# written into it, and the "y" deleted all seven files). The question, never
# shown, is No: nothing is deleted or written, and no lock is left.
closed_descriptors_case() {
  local status
  start_case "$1"
  "$make_sample_store" "$dir" >/dev/null
  (cd "$data" && md5sum -- * >"$dir.sums")
  printf 'y\n' >"$dir.in.0"
  case $1 in
    closed-standard-error) "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>&- ;;
    closed-standard-output-and-error) "$dir/remove-sample-data" <"$dir.in.0" >&- 2>&- ;;
  esac
  status=$?
  [ "$status" -eq 0 ] || fail "exit code $status"
  [ ! -s "$dir.out" ] || fail "standard output not empty: $(cat "$dir.out")"
  [ "$(names_in "$data")" = "$all" ] || fail "files left: [$(names_in "$data")] expected: [$all]"
  (cd "$data" && md5sum --quiet -c "$dir.sums" >/dev/null 2>&1) || fail "a store file changed"
  finish_case
}
closed_descriptors_case closed-standard-error
closed_descriptors_case closed-standard-output-and-error

# The arguments, as a command of the system takes them: --help and --version
# print to standard output and end with exit code 0, and any other argument
# is a usage error on standard error with exit code 2; none of them runs the
# check, makes a folder or touches the store.
# arguments_case NAME CODE OUTPUT ERROR ARGUMENT...: OUTPUT and ERROR are
# patterns (grep -E) the first line of each must match, "" for empty.
arguments_case() {
  local code=$2 output=$3 error=$4 status
  start_case "$1"
  shift 4
  "$make_sample_store" "$dir" >/dev/null
  rm "$data/CrusHist.DAT"  # so that a run would ask about a new store
  (cd "$data" && md5sum -- * >"$dir.sums")
  printf 'y\ny\ny\ny\ny\ny\ny\n' >"$dir.in.0"
  "$dir/remove-sample-data" "$@" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0"
  status=$?
  [ "$status" -eq "$code" ] || fail "exit code $status, expected $code"
  if [ -z "$output" ]; then
    [ ! -s "$dir.out" ] || fail "standard output not empty: $(cat "$dir.out")"
  else
    head -n1 "$dir.out" | grep -qE "$output" || fail "standard output: $(cat "$dir.out")"
  fi
  if [ -z "$error" ]; then
    [ ! -s "$dir.err.0" ] || fail "standard error not empty: $(cat "$dir.err.0")"
  else
    head -n1 "$dir.err.0" | grep -qE "$error" || fail "standard error: $(cat "$dir.err.0")"
  fi
  [ "$(names_in "$dir")" = "DATA remove-sample-data" ] || fail "in the program folder: [$(names_in "$dir")]"
  (cd "$data" && md5sum --quiet -c "$dir.sums" >/dev/null 2>&1) || fail "a store file changed"
  [ "$(names_in "$data")" = "${all/CrusHist.DAT /}" ] || fail "files left: [$(names_in "$data")]"
  finish_case
}
usage='^remove-sample-data: (unknown argument|one argument at most)'
#              case                  code output                          error   arguments
arguments_case argument-help         0    '^Usage: remove-sample-data '   ""      --help
arguments_case argument-version      0    '^remove-sample-data 2\.1$'     ""      --version
arguments_case argument-unknown      2    ""                              "$usage" --yes
arguments_case argument-empty        2    ""                              "$usage" ""
arguments_case argument-help-and-more 2   ""                              "$usage" --help extra
arguments_case argument-two-known    2    ""                              "$usage" --version --help

# A configuration of serial 0 is written in place. Under the limit the record
# cannot be written whole, and that is known before its first byte: the old
# record stays as it was, whole, "File Creation ERROR!" says the new store
# was not written, and the next start, without the limit, sets it up.
start_case file-size-limit-in-place
"$make_sample_store" "$dir" --serial 0 >/dev/null
cp "$data/Crustora.CFG" "$dir.cfg"
printf 'y\ny\ny\ny\ny\ny\n' >"$dir.in.0"
{ (ulimit -f 1 && exec "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0"); } 2>/dev/null
status=$?
[ "$status" -eq 0 ] || fail "exit code $status under a file-size limit"
expect_boxes 0 "Confirm|Confirm|Confirm|Confirm|Confirm|Confirm|File Creation ERROR!|Error!"
check configuration-unchanged
run_utility 1 ''
expect_boxes 1 "Error!"
[ "$(names_in "$data")" = Crustora.CFG ] || fail "files left: [$(names_in "$data")], expected [Crustora.CFG]"
check configuration-whole
finish_case

# A folder link to a medium that is not mounted is a folder that cannot be
# made, as Windows sees a link to a missing drive; nothing is made at its
# target. What a run creates gives no one more access than its folder gives.
# A program folder whose name holds a wildcard is a folder like any other:
# the rule for names is about the store's file names. On a FUSE view or an
# overlay the lease cannot see every opener: nothing is deleted.
run_case link-to-no-medium      data-links-to-nowhere        -        'y\n'       "File Creation ERROR!"    ""             "nothing-at-the-target"
run_case rights-from-folders    private-folders              -        ''          "Error!"                  "Crustora.CFG" "rights-of-the-folders"
# Folders that no one may write, as an installation may leave them: the
# first run sets up a new store as in any folder, and the next run uses it.
run_case read-only-program-folder read-only-program-folder   -        ';'         "Error!;Error!"           "Crustora.CFG" "not-sample-text configuration-whole configuration-0644 folders-made-0755"
run_case read-only-store-folders read-only-store-folders     -        ';'         "Error!;Error!"           "Crustora.CFG" "not-sample-text configuration-whole configuration-0644"
run_case 'shop?1*'              sample                       -        'y\n'       "$delete|Crustora"        ""             ""
run_case view-of-a-store        sample-through-a-view        -        'y\n'       "$delete|Crustora"        "$all"         ""
run_case overlay-of-a-store     sample-through-an-overlay    -        'y\n'       "$delete|Crustora"        "$all"         ""

# run_slowed RUN PATH ANSWERS: starts the utility in the background with
# every system call on PATH slowed by two seconds (strace), so that another
# run can act in between; sets $slowed to its process id.
run_slowed() {
  printf '%b' "$3" >"$dir.in.$1"
  traced strace -f -qq -o /dev/null -P "$2" -e inject=all:delay_exit=2000000 \
    "$dir/remove-sample-data" <"$dir.in.$1" >"$dir.out.$1" 2>"$dir.err.$1" &
  slowed=$!
  sleep 0.7
}
# await_slowed RUN: waits for it and checks its exit code and output.
await_slowed() {
  local status=0
  wait "$slowed" || status=$?
  [ "$status" -eq 0 ] || fail "run $1: exit code $status"
  [ ! -s "$dir.out.$1" ] || fail "run $1: standard output not empty"
}

# Another program removes the sample's files while this run's check is
# between its read of the configuration and its write-back: the write-back
# does not make the configuration again (with the sample's record, its data
# files gone). Run 1 is slowed at its look for the extras file. Its listing
# of DATA/, taken at its start, still holds the configuration that is gone:
# the removal cannot tell that it is missing, and ends without a word.
start_case configuration-removed-during-the-check
"$make_sample_store" "$dir" >/dev/null
rm "$data/CrusExtr.DAT"
run_slowed 1 "$data/CrusExtr.DAT" 'n\n'
rm "$data"/Crus*
await_slowed 1
expect_boxes 1 ""
[ -z "$(names_in "$data")" ] || fail "files left: [$(names_in "$data")], expected none"
finish_case

# Another program (a workstation's start of the suite) sets up its store
# while this run sets up a new one: this run finds that configuration in
# place of none, leaves it as it is, with the creation error, and never
# writes its own record over it.
start_case new-store-made-meanwhile
mkdir "$data"
"$make_sample_store" "$dir.other" --serial 4242 >/dev/null
run_slowed 1 "$data/CrusExtr.DAT" ''
cp "$dir.other/DATA/Crustora.CFG" "$data/Crustora.CFG"
cp "$data/Crustora.CFG" "$dir.cfg"
await_slowed 1
expect_boxes 1 "File Creation ERROR!|Error!"
[ "$(names_in "$data")" = Crustora.CFG ] || fail "files left: [$(names_in "$data")]"
check configuration-unchanged
finish_case

# start_asking RUN LINE: starts the utility in the background, its answers
# read from the fifo $dir.answers (made when missing) and held open on
# $answers, and waits until run RUN shows LINE; sets $asking to its process
# id.
start_asking() {
  [ -p "$dir.answers" ] || mkfifo "$dir.answers"
  "$dir/remove-sample-data" <"$dir.answers" >"$dir.out" 2>"$dir.err.$1" &
  asking=$!
  exec {answers}>"$dir.answers"
  for _ in $(seq 1 200); do
    grep -qxF -- "$2" "$dir.err.$1" && break
    sleep 0.05
  done
}
# answer_asking ANSWERS: gives the run start_asking started ANSWERS (printf
# escapes), closes its answers and waits for it to end; sets $status to its
# exit code.
answer_asking() {
  printf '%b' "$1" >&"$answers"
  exec {answers}>&-
  status=0
  wait "$asking" || status=$?
}

# A second run started while the first waits for its answer finds the store
# held: at once, without waiting, it says so in its one box and ends,
# changing nothing, not even a missing CONTROL; the first goes on when
# answered. A run killed while it asks leaves the lock's file, which holds
# nothing: the next run is not held off by it, and removes it when it is
# done.
start_case second-run-while-the-first-asks
"$make_sample_store" "$dir" >/dev/null
start_asking 0 'Remove Sample Data from Crustora ?'
rmdir "$dir/CONTROL"  # the first made it; the second makes nothing
started=$(date +%s%N)
run_utility 1 'y\n'
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$elapsed_ms" -lt 2000 ] || fail "the second run took ${elapsed_ms} ms to say the store is held"
expect_boxes 1 "Data In Use!"
[ ! -e "$dir/CONTROL" ] || fail "the run held off made CONTROL"
grep -qF "Data in $data/ is in use by another run of RemoveSampleData!" "$dir.err.1" ||
  fail "the in-use box does not name the store's folder"
[ "$(names_in "$data")" = "$all RemoveSampleData.lock" ] || fail "files while the first asks: [$(names_in "$data")]"
answer_asking 'y\n'
[ "$status" -eq 0 ] || fail "the first run's exit code $status"
expect_boxes 0 "$delete|Crustora"
[ -z "$(names_in "$data")" ] || fail "files left: [$(names_in "$data")], expected none"
"$make_sample_store" "$dir" >/dev/null
start_asking 2 'Remove Sample Data from Crustora ?'
kill -KILL "$asking"
wait "$asking" 2>/dev/null
exec {answers}>&-
[ -e "$data/RemoveSampleData.lock" ] || fail "the killed run left no lock file to try"
run_utility 3 'y\n'
expect_boxes 3 "$delete|Crustora"
[ -z "$(names_in "$data")" ] || fail "files left after the killed run: [$(names_in "$data")], expected none"
finish_case

# lay_lock_entry KIND: an entry no run made at the lock's name of $data,
# with, in $dir.outside, a file outside the store for the kinds that need
# one.
lay_lock_entry() {
  local lock=$data/RemoveSampleData.lock
  case $1 in
    read-only-text) printf 'notes\n' >"$lock" && chmod a-w "$lock" ;;
    hidden-text) printf 'notes\n' >"$lock" && setfattr -n user.DOSATTRIB -v '"0x2"' "$lock" ;;
    5000-bytes) head -c 5000 /dev/zero >"$lock" ;;
    another-users) printf 'notes\n' >"$lock" && chown 65534:65534 "$lock" ;;
    fifo) mkfifo "$lock" ;;
    character-device) mknod "$lock" c 1 3 && chmod 0666 "$lock" ;;
    link-of-a-file-outside) : >"$dir.outside" && ln "$dir.outside" "$lock" ;;
    link-of-the-customer-file) ln "$data/CrusCust.DAT" "$lock" ;;
    *) false ;;
  esac || { fail "cannot lay out $1 at the lock's name" && return 1; }
}

# A description of the entry at PATH that any change to it alters: its
# kind, inode, links, rights, owner, size and bytes.
entry_of() {
  stat -c '%F %i %h %a %u %s' "$1"
  if [ -f "$1" ]; then cksum <"$1"; fi
}

# as_user USER COMMAND...: COMMAND as USER (root: as it is), in $dir.
as_user() {
  local user=$1
  shift
  if [ "$user" = root ]; then "$@"; else setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; fi
}

# The lock's name holds only what a run made. Whatever else stands there,
# for root and for the shop's own unprivileged user alike, is never opened
# as the lock nor removed: the run shows "File Creation ERROR!" and changes
# nothing, and the entry stays as it was. A hard link of the customer file
# there keeps it whole, and once the link is removed by hand a Yes deletes
# it with the rest of the sample.
# Another user's runs need root to lay out; the unprivileged one is nobody.
users=()
if [ "$(id -u)" -eq 0 ]; then users=(root nobody) && chmod 0755 "$work"; fi
for user in "${users[@]}"; do
  for kind in read-only-text hidden-text 5000-bytes another-users fifo character-device \
    link-of-a-file-outside link-of-the-customer-file; do
    start_case "lock-name-$kind-as-$user"
    "$make_sample_store" "$dir" >/dev/null
    if lay_lock_entry "$kind"; then
      [ "$user" = root ] || chown -R 65534:65534 "$dir"
      [ "$kind" != another-users ] || chown 0:0 "$data/RemoveSampleData.lock"
      before=$(entry_of "$data/RemoveSampleData.lock")
      customer=$(cksum <"$data/CrusCust.DAT")
      printf 'y\n' >"$dir.in.0"
      status=0
      as_user "$user" timeout 20 "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0" || status=$?
      [ "$status" -eq 0 ] || fail "exit code $status"
      expect_boxes 0 "File Creation ERROR!"
      [ "$(entry_of "$data/RemoveSampleData.lock")" = "$before" ] || fail "the entry changed: $(entry_of "$data/RemoveSampleData.lock")"
      [ "$(names_in "$data")" = "$all RemoveSampleData.lock" ] || fail "files left: [$(names_in "$data")]"
      [ "$(cksum <"$data/CrusCust.DAT")" = "$customer" ] || fail "the customer file changed"
      if [ "$kind" = link-of-the-customer-file ]; then
        rm "$data/RemoveSampleData.lock"
        printf 'y\n' >"$dir.in.1"
        as_user "$user" "$dir/remove-sample-data" <"$dir.in.1" >"$dir.out" 2>"$dir.err.1" || fail "run 1: exit code $?"
        expect_boxes 1 "$delete|Crustora"
        [ -z "$(names_in "$data")" ] || fail "files left after the link went: [$(names_in "$data")]"
      fi
    fi
    finish_case
  done
done

# A lock's file that a killed run of root left blocks no one who may change
# the store: the shop's own user removes the sample, and no lock's file
# stays. So does root, with one the shop's user left.
for user in "${users[@]}"; do
  start_case "former-lock-of-another-user-as-$user"
  "$make_sample_store" "$dir" >/dev/null
  : >"$data/RemoveSampleData.lock"
  if [ "$user" = nobody ]; then chown -R 65534:65534 "$dir" && chown 0:0 "$data/RemoveSampleData.lock"; fi
  [ "$user" = nobody ] || chown 65534:65534 "$data/RemoveSampleData.lock"
  printf 'y\n' >"$dir.in.0"
  as_user "$user" "$dir/remove-sample-data" <"$dir.in.0" >"$dir.out" 2>"$dir.err.0" || fail "exit code $?"
  expect_boxes 0 "$delete|Crustora"
  [ -z "$(names_in "$data")" ] || fail "files left: [$(names_in "$data")], expected none"
  finish_case
done

# Another program holds a read lease on a store file and is slow to give it
# up (Samba's kernel oplocks, an NFS server's delegation): no run waits for
# it the system's lease-break time (45 s). On the extras file, read for its
# serial, the file is held as one held open is, and the run answered No
# ends at once; on the lock's file, the store is in use.
for leased in CrusExtr.DAT RemoveSampleData.lock; do
  start_case "lease-on-$leased"
  "$make_sample_store" "$dir" >/dev/null
  [ -e "$data/$leased" ] || : >"$data/$leased"
  [ -p "$dir.holder" ] || mkfifo "$dir.holder"
  "$hold_lease" "$data/$leased" <"$dir.holder" >"$dir.held" 2>&1 &
  holders+=($!)
  exec {holder}>"$dir.holder"
  for _ in $(seq 1 100); do
    grep -qx held "$dir.held" && break
    sleep 0.05
  done
  if grep -qx held "$dir.held"; then
    started=$(date +%s%N)
    run_utility 0 'n\n'
    elapsed_ms=$((($(date +%s%N) - started) / 1000000))
    [ "$elapsed_ms" -lt 10000 ] || fail "the run waited ${elapsed_ms} ms on the lease"
    if [ "$leased" = CrusExtr.DAT ]; then
      expect_boxes 0 "$delete"
      [ "$(names_in "$data")" = "$all" ] || fail "files left: [$(names_in "$data")]"
    else
      expect_boxes 0 "Data In Use!"
      [ "$(names_in "$data")" = "$all RemoveSampleData.lock" ] || fail "files left: [$(names_in "$data")]"
    fi
  else
    fail "no lease could be held: $(cat "$dir.held")"
  fi
  exec {holder}>&-
  finish_case
done

# Another program makes its configuration, spelled crustora.cfg, while this
# run's new-store questions are on the screen: this run names no
# Crustora.CFG beside it; the other stays as it is, with the creation error.
start_case configuration-made-meanwhile-in-lower-case
"$make_sample_store" "$dir" >/dev/null
rm "$data/Crustora.CFG"
"$make_sample_store" "$dir.other" --serial 4242 >/dev/null
start_asking 0 'Delete File: CrusExtr.DAT'
cp "$dir.other/DATA/Crustora.CFG" "$data/crustora.cfg"
answer_asking 'y\ny\ny\ny\ny\ny\n'
[ "$status" -eq 0 ] || fail "exit code $status"
expect_boxes 0 "Confirm|Confirm|Confirm|Confirm|Confirm|Confirm|File Creation ERROR!|Error!"
[ "$(names_in "$data")" = crustora.cfg ] || fail "files left: [$(names_in "$data")], expected [crustora.cfg]"
cmp -s "$data/crustora.cfg" "$dir.other/DATA/Crustora.CFG" || fail "the other configuration changed"
finish_case

# Another program reads a data file in a loop while the sample is removed:
# the lease it breaks never ends the run (SIGIO), every run ends with exit
# code 0 and its boxes, and whatever is left is the store's own files.
case_name=reader-during-removal
case_failures=$failures
for run in $(seq 1 30); do
  dir=$work/reader-$run
  mkdir -p "$dir"
  cp "$utility" "$dir/remove-sample-data"
  "$make_sample_store" "$dir" >/dev/null
  data=$dir/DATA
  # The reader stops when the file is gone or when told to, never by a
  # signal: a subshell signalled before it has set its traps aside would run
  # this script's clean-up and take the cases' folder with it.
  (while [ -e "$data/CrusCust.DAT" ] && [ ! -e "$dir.stop" ]; do
    : <"$data/CrusCust.DAT"
  done 2>/dev/null) &
  reader=$!
  run_utility "$run" 'y\n'
  : >"$dir.stop"
  wait "$reader" 2>/dev/null
  [ "$(boxes_seen "$run")" = "$delete|Crustora" ] ||
    fail "run $run: boxes seen [$(boxes_seen "$run")], expected [$delete|Crustora]"
  for name in $(names_in "$data"); do
    [[ " $all " == *" $name "* ]] || fail "run $run: left in DATA: $name"
  done
done
finish_case

echo "end-to-end: $passed passed, $failed_cases failed"
[ "$failures" -eq 0 ] && [ "$passed" -gt 0 ]
