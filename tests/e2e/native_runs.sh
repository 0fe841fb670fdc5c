#!/usr/bin/env bash
# End-to-end runs of the POSIX build: each case lays out an installation,
# runs the utility with answers on standard input, and checks the boxes on
# standard error, the empty standard output, the exit code and the files left.
set -uo pipefail
utility=$1
make_sample_store=$2

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0
passed=0

fail() { echo "FAIL [$case_name]: $*" >&2; failures=$((failures + 1)); }

# new_installation NAME: an installation folder with a copy of the utility.
new_installation() {
  case_name=$1
  case_failures=$failures
  dir="$work/$1"
  mkdir -p "$dir"
  cp "$utility" "$dir/remove-sample-data"
}

# run_utility ANSWERS: runs it with the answers as input lines.
run_utility() {
  printf '%b' "$1" | "$dir/remove-sample-data" >"$dir.out" 2>"$dir.err"
  status=$?
  [ "$status" -eq 0 ] || fail "exit code $status"
  [ ! -s "$dir.out" ] || fail "standard output not empty: $(cat "$dir.out")"
}

expect_boxes() {  # the titles shown, in order, one per line
  local seen
  seen=$(grep -E '^\[.*\]$' "$dir.err")
  [ "$seen" = "$1" ] || fail "boxes seen: [$seen] expected: [$1]"
}

expect_files() {  # the names left in DATA, sorted, space separated
  local left
  left=$(ls "$dir/DATA" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$left" = "$1" ] || fail "files left: [$left] expected: [$1]"
}

failed_cases=0
finish_case() {
  if [ "$failures" -eq "$case_failures" ]; then passed=$((passed + 1)); else failed_cases=$((failed_cases + 1)); fi
}

all_files="CrusCash.DAT CrusCust.DAT CrusExtr.DAT CrusHist.DAT CrusItem.DAT CrusOrdr.DAT Crustora.CFG"

# A sample store, answered Yes: the exact terminal conversation.
new_installation sample-yes
"$make_sample_store" "$dir"
run_utility 'y\n'
expected=$(printf '[Delete Data Directory?]\nRemove Sample Data from Crustora ?\n(y/N) \n[Crustora]\nSample Data Removed!\n')
[ "$(cat "$dir.err")" = "$expected" ] || fail "conversation: $(cat "$dir.err")"
expect_files ""
[ -d "$dir/CONTROL" ] || fail "CONTROL not created"
finish_case

# A sample store, the default button (No), then an answer that is no answer.
new_installation sample-default
"$make_sample_store" "$dir"
run_utility 'maybe\n\n'
expect_boxes "[Delete Data Directory?]"
[ "$(grep -o '(y/N) ' "$dir.err" | wc -l)" -eq 2 ] || fail "an unclear answer is not asked again"
expect_files "$all_files"
finish_case

# A sample store, end of input: No.
new_installation sample-eof
"$make_sample_store" "$dir"
run_utility ''
expect_files "$all_files"
finish_case

# The check stamps the version before the removal reads the record.
new_installation version-stamp
"$make_sample_store" "$dir"
printf '\x00\x00\x60\x40' | dd of="$dir/DATA/Crustora.CFG" bs=1 seek=532 conv=notrunc status=none
run_utility 'n\n'
[ "$(od -An -tx1 -j532 -N4 "$dir/DATA/Crustora.CFG" | tr -d ' ')" = "66660640" ] ||
  fail "ConfigVersion not stamped 2.1"
finish_case

# A fresh installation: folders and a new store, then not the sample.
new_installation fresh
run_utility ''
expect_boxes "[Error!]"
grep -qxF "Data in $dir/DATA/ is NOT Sample Data!" "$dir.err" || fail "text: $(cat "$dir.err")"
expect_files "Crustora.CFG"
[ "$(stat -c %s "$dir/DATA/Crustora.CFG")" -eq 2048 ] || fail "configuration not 2048 bytes"
[ -d "$dir/CONTROL" ] || fail "CONTROL not created"
finish_case

# A new store's serial from a clock stopped at a set time: 4 July 2024 is day 186.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
if [ -e "$faketime_lib" ]; then
  new_installation fresh-serial
  printf '' | LD_PRELOAD=$faketime_lib FAKETIME="2024-07-04 13:45:07.250" \
    "$dir/remove-sample-data" >"$dir.out" 2>"$dir.err"
  # 1864950725 = 0x6F28E3C5, little-endian in the file.
  [ "$(od -An -tx1 -j195 -N4 "$dir/DATA/Crustora.CFG" | tr -d ' ')" = "c5e3286f" ] ||
    fail "serial: $(od -An -tx1 -j195 -N4 "$dir/DATA/Crustora.CFG")"
  [ "$(dd if="$dir/DATA/Crustora.CFG" bs=1 skip=426 count=2 status=none)" = "07" ] ||
    fail "Month426"
  finish_case
else
  echo "skipped: the set-clock case needs libfaketime" >&2
fi

# After a removal the next run sets up a new store without a box and refuses.
new_installation second-run
"$make_sample_store" "$dir"
run_utility 'y\n'
run_utility ''
expect_boxes "[Error!]"
expect_files "Crustora.CFG"
finish_case

# Files whose serials disagree: the check stops, the removal still asks.
new_installation inconsistent
"$make_sample_store" "$dir" --extras-serial 500
run_utility 'n\n'
expect_boxes "$(printf '[Critical ERROR!]\n[Delete Data Directory?]')"
grep -qxF "numbers are different!  Please" "$dir.err" || fail "serial message lines"
expect_files "$all_files"
finish_case

# A refused new store: the old files stay, the removal refuses.
new_installation refused-new-store
"$make_sample_store" "$dir" --serial 0 --extras-serial 500 --customer-serial 500
cp "$dir/DATA/Crustora.CFG" "$dir.cfg"
run_utility 'n\n'
expect_boxes "$(printf '[Confirm]\n[WARNING!]\n[Error!]')"
grep -qxF "Delete File: CrusExtr.DAT" "$dir.err" || fail "confirmation text"
grep -qF "(Y/n) " "$dir.err" || fail "Yes is the default of a new-store confirmation"
expect_files "$all_files"
cmp -s "$dir/DATA/Crustora.CFG" "$dir.cfg" || fail "configuration changed"
finish_case

# The store in folders of another letter case, as a Windows installation
# may have them: they are used, and no DATA/ or CONTROL/ is made beside them.
new_installation lower-case-folders
"$make_sample_store" "$dir"
mv "$dir/DATA" "$dir/data"
mkdir "$dir/control"
run_utility 'y\n'
expect_boxes "$(printf '[Delete Data Directory?]\n[Crustora]')"
[ "$(ls "$dir")" = "$(printf 'control\ndata\nremove-sample-data')" ] ||
  fail "folders: $(ls "$dir" | tr '\n' ' ')"
[ -z "$(ls -A "$dir/data")" ] || fail "left in data/: $(ls "$dir/data" | tr '\n' ' ')"
finish_case

# Store files that are symbolic links to files elsewhere: nothing is read or
# written through them. A configuration that links to 2048 zero bytes (a
# store without a database, were it followed) cannot be opened, and no new
# store is written over what it points at; a data file that is a link goes
# as a link, and what it points at stays.
new_installation links-out-of-the-store
mkdir "$dir/DATA"
head -c 2048 /dev/zero >"$dir.zeros"
ln -s "$dir.zeros" "$dir/DATA/Crustora.CFG"
run_utility ''
cmp -s "$dir.zeros" <(head -c 2048 /dev/zero) || fail "the link's target was written"
[ -L "$dir/DATA/Crustora.CFG" ] || fail "the link went"
finish_case
new_installation link-in-a-sample-store
"$make_sample_store" "$dir"
printf 'outside\n' >"$dir.outside"
rm "$dir/DATA/CrusHist.DAT"
ln -s "$dir.outside" "$dir/DATA/CrusHist.DAT"
run_utility 'y\n'
expect_files ""
[ "$(cat "$dir.outside")" = outside ] || fail "the target of the removed link changed or went"
finish_case

# DATA/ and CONTROL/ that are links an administrator made are followed.
new_installation folders-are-links
mkdir -p "$dir.shared"
"$make_sample_store" "$dir.shared"
mkdir "$dir.shared/CONTROL"
ln -s "$dir.shared/DATA" "$dir/DATA"
ln -s "$dir.shared/CONTROL" "$dir/CONTROL"
run_utility 'y\n'
expect_boxes "$(printf '[Delete Data Directory?]\n[Crustora]')"
[ -L "$dir/DATA" ] && [ -L "$dir/CONTROL" ] || fail "a folder link was replaced"
[ -z "$(ls -A "$dir.shared/DATA")" ] || fail "left in the linked store: $(ls "$dir.shared/DATA")"
finish_case

echo "end-to-end: $passed passed, $failed_cases failed"
[ "$failures" -eq 0 ]
