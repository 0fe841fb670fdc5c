#!/usr/bin/env bash
# Configuring fails, with a message that names the setting but never its
# value, when a build setting lies outside its limits.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# configure EXPECT NAME=VALUE...: EXPECT is "ok" or the setting named in the error.
configure() {
  local expect=$1
  shift
  local args=()
  local value
  for value in "$@"; do args+=("-D$value"); done
  rm -rf "$work/build"
  if cmake -S "$source_dir" -B "$work/build" -G Ninja -DCRUSTORA_BUILD_TESTS=OFF "${args[@]}" \
      >"$work/log" 2>&1; then
    [ "$expect" = ok ] && { passed=$((passed + 1)); return; }
    echo "FAIL: configured with $*" >&2
  elif [ "$expect" != ok ] && grep -q "$expect" "$work/log"; then
    if grep -qF -- "${1#*=}" "$work/log" && [ -n "${1#*=}" ]; then
      echo "FAIL: the rejected value is echoed for $*" >&2
    else
      passed=$((passed + 1)); return
    fi
  else
    echo "FAIL: $* (expected $expect)" >&2
    cat "$work/log" >&2
  fi
  failed=$((failed + 1))
}

configure ok "CRUSTORA_INITIAL_PASSWORD=ABCDEFGHIJKLMNOP" "CRUSTORA_SCRAMBLE_KEY=k"
configure CRUSTORA_INITIAL_PASSWORD "CRUSTORA_INITIAL_PASSWORD="
configure CRUSTORA_INITIAL_PASSWORD "CRUSTORA_INITIAL_PASSWORD=ABCDEFGHIJKLMNOPQ"
configure CRUSTORA_SCRAMBLE_KEY "CRUSTORA_SCRAMBLE_KEY="
configure CRUSTORA_SCRAMBLE_KEY "CRUSTORA_SCRAMBLE_KEY=key.w$(printf '\xc3\xa9')t@example.com"
configure CRUSTORA_PLACEHOLDER_EMAIL "CRUSTORA_PLACEHOLDER_EMAIL=$(printf 'a%.0s' $(seq 41))@x"

echo "build settings: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
