#!/usr/bin/env bash
# The program's layers include only downwards:
#
#   main -> app -> startup -> store -> platform (the seam)
#
# and each platform layer (posix/, win32/) includes the seam and itself
# alone. Every quoted include of every source under src/ is checked, and
# every include in angle brackets: only the platform layers may include the
# system's headers (<windows.h>, <unistd.h>, <sys/stat.h>, ...); the rest of
# the program includes the C++ library's alone, whose names have neither a
# ".h" nor a folder.
set -uo pipefail
src=$1/src

# The folders that a folder's sources may include from.
allowed_from() {
  case $1 in
    main) echo "main app startup store platform" ;;
    app) echo "app startup store platform" ;;
    startup) echo "startup store platform crustora" ;;  # crustora/: the generated settings
    store) echo "store platform" ;;
    platform) echo "platform" ;;
    platform/posix) echo "platform platform/posix" ;;
    platform/win32) echo "platform platform/win32" ;;
    *) return 1 ;;
  esac
}

violations=0
checked=0
while IFS= read -r file; do
  folder=$(dirname "${file#"$src"/}")
  if ! allowed=$(allowed_from "$folder"); then
    echo "$file: in a folder that belongs to no layer ($folder)" >&2
    violations=$((violations + 1))
    continue
  fi
  while IFS= read -r included; do
    checked=$((checked + 1))
    target=$(dirname "$included")
    if [[ " $allowed " != *" $target "* ]]; then
      echo "${file#"$1"/}: includes \"$included\", above its layer ($folder)" >&2
      violations=$((violations + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  case $folder in
    platform/posix | platform/win32) continue ;;
  esac
  while IFS= read -r included; do
    checked=$((checked + 1))
    if [[ $included == *.h || $included == */* ]]; then
      echo "${file#"$1"/}: includes <$included>, a system header outside the platform layers" >&2
      violations=$((violations + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)

if [ "$checked" -eq 0 ]; then
  echo "no includes found under $src" >&2
  exit 1
fi
if [ "$violations" -ne 0 ]; then
  echo "$violations include(s) against the layers" >&2
  exit 1
fi
echo "$checked includes keep to the layers"
