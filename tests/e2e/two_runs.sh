#!/usr/bin/env bash
# Two runs of the utility started at once on one store, as a technician who
# starts it twice, or two workstations, would start them: trials of a
# removal of the sample and of a new store over the sample's data files,
# each run answering every question with a Yes or a No drawn at random. One
# run holds the store at a time; the other, finding it held, says so and
# changes nothing, or runs after the first. After the two, the store is one
# the next start uses (no stop), no sample data file stays beside a new
# configuration, and nothing of a run's own stays in DATA/ (the lock's
# file, a pending configuration, a private name).
#   two_runs.sh UTILITY MAKE_SAMPLE_STORE [TRIALS]   (TRIALS: 40)
set -uo pipefail
utility=$1
make_sample_store=$2
trials=${3:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
held_off=0
trial=0
RANDOM=32  # the same answers on every run of the test

fail() {
  echo "FAIL [trial $trial, $kind]: $*" >&2
  failures=$((failures + 1))
}
names_in() { (cd "$1" 2>/dev/null && LC_ALL=C ls -A | LC_ALL=C sort | paste -sd ' ' -); }
serial_of() { od -An -tu4 -j195 -N4 "$1" | tr -d ' '; }
titles() { grep -E '^\[.*\]$' "$1" | sed 's/^\[//; s/\]$//' | paste -sd '|' -; }

for trial in $(seq 1 "$trials"); do
  dir=$work/$trial
  data=$dir/DATA
  mkdir -p "$dir"
  cp "$utility" "$dir/remove-sample-data"
  "$make_sample_store" "$dir" >/dev/null
  kind=removal
  if [ $((trial % 2)) -eq 0 ]; then
    kind=new-store
    rm "$data/Crustora.CFG"
  fi
  for run in 1 2; do
    answers=
    for _ in 1 2 3 4 5 6 7; do
      if [ $((RANDOM % 4)) -eq 0 ]; then answers+='n\n'; else answers+='y\n'; fi
    done
    printf '%b' "$answers" >"$dir.in.$run"
  done
  "$dir/remove-sample-data" <"$dir.in.1" >"$dir.out.1" 2>"$dir.err.1" &
  first=$!
  "$dir/remove-sample-data" <"$dir.in.2" >"$dir.out.2" 2>"$dir.err.2" &
  second=$!
  for run in 1 2; do
    status=0
    if [ "$run" -eq 1 ]; then wait "$first" || status=$?; else wait "$second" || status=$?; fi
    [ "$status" -eq 0 ] || fail "run $run: exit code $status"
    [ ! -s "$dir.out.$run" ] || fail "run $run: standard output not empty"
    if [ "$(titles "$dir.err.$run")" = "Data In Use!" ]; then
      held_off=$((held_off + 1))
    fi
  done
  for name in $(names_in "$data"); do
    case $name in
      Crus????.DAT | Crustora.CFG) ;;
      *) fail "left in DATA: $name (boxes: $(titles "$dir.err.1"); $(titles "$dir.err.2"))" ;;
    esac
  done
  if [ -f "$data/Crustora.CFG" ] && [ "$(serial_of "$data/Crustora.CFG")" != 12345678 ]; then
    for file in "$data"/Crus????.DAT; do
      [ ! -e "$file" ] || fail "the sample's ${file##*/} beside a new configuration"
    done
  fi
  printf 'n\nn\nn\nn\nn\nn\nn\n' >"$dir.in.3"
  "$dir/remove-sample-data" <"$dir.in.3" >/dev/null 2>"$dir.err.3" || fail "the next start's exit code"
  if grep -qE '^\[(Critical ERROR!|Cannot Continue!|File Creation ERROR!|Data In Use!)\]$' \
    "$dir.err.3"; then
    fail "the next start showed [$(titles "$dir.err.3")] after [$(titles "$dir.err.1")] and [$(titles "$dir.err.2")]"
  fi
  [ "$failures" -gt 0 ] || rm -rf "$dir" "$dir".*
done
echo "two runs at once: $trials trials, $held_off runs held off by the other, $failures failures"
[ "$failures" -eq 0 ]
