#!/usr/bin/env bash
# The safety rules (docs/safety-rules.md, its section "The rules"): every
# rule names a test, and each test named exists (a GoogleTest test by its
# suite and name, an end-to-end case by its name in the table of its script).
set -uo pipefail
root=$1
rules_document=$root/docs/safety-rules.md
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

section=$(awk '/^## The rules$/ { on = 1; next } /^## / { on = 0 } on' "$rules_document")
[ -n "$section" ] || fail "docs/safety-rules.md has no section \"The rules\""

# The rules, one paragraph each: "N. **...**" up to the next rule.
rules=$(awk '/^[0-9]+\. \*\*/ { if (rule != "") print rule; rule = $0; next }
             rule != "" && /^ / { rule = rule " " $0 } END { if (rule != "") print rule }' <<<"$section")
count=0
while IFS= read -r rule; do
  count=$((count + 1))
  grep -qE '`[A-Za-z0-9_/]+\.[A-Za-z0-9_]+`|e2e\.(native|wine) `' <<<"$rule" ||
    fail "rule $count names no test: ${rule:0:70}"
done <<<"$rules"
[ "$count" -gt 0 ] || fail "no rules found"

# GoogleTest tests: Suite.Name, with an optional Prefix/ of a parameterized suite.
while IFS= read -r name; do
  [ -n "$name" ] || continue
  suite=${name%%.*}
  suite=${suite##*/}
  test=${name#*.}
  grep -rqE "^(TEST|TEST_F|TEST_P)\($suite, $test\)" "$root/tests" ||
    fail "no test $name"
done < <(grep -oE '`[A-Za-z0-9_/]+\.[A-Za-z0-9_]+`' <<<"$section" | tr -d '`' | grep -vE '^(e2e|build)\.|\.(md|sh|h|cpp|CFG|DAT)$')

# End-to-end cases: e2e.native `a`, `b` and `c` ... up to the next test named.
while IFS= read -r line; do
  script=$root/tests/e2e/native_runs.sh
  [[ $line == e2e.wine* ]] && script=$root/tests/wine/e2e.sh
  for case_name in $(grep -oE '`[a-z0-9-]+`' <<<"${line#* }" | tr -d '`'); do
    grep -qE "^run_case $case_name " "$script" && continue
    # A case of a function of its own is its first argument.
    grep -qE "^(killed_at_every_call|size_limited_case|closed_descriptors_case|arguments_case) $case_name( |\$)" "$script" && continue
    # A case of its own loop names itself.
    grep -qE "^case_name=$case_name\$" "$script" && continue
    grep -qE "^start_case $case_name\$" "$script" && continue
    # The killed runs are named killed-at-CALL by their loop.
    call=${case_name#killed-at-}
    if [ "$call" != "$case_name" ] && grep -qE "^for call in (.* )?$call( .*)?; do" "$script"; then
      continue
    fi
    fail "no end-to-end case $case_name in ${script#"$root"/}"
  done
done < <(tr -s '\n ' '  ' <<<"$section" | grep -oE 'e2e\.(native|wine)( `[a-z0-9-]+`(,| and)?)+')

echo "safety rules: $count rules, $failures problems"
[ "$failures" -eq 0 ]
