#!/usr/bin/env bash
# The documents' links: every relative link of README.md and docs/*.md leads
# to a file of the repository and, with a #part, to a heading of it; and
# every document of docs/ opens with a contents list that links each of its
# sections (## headings).
set -uo pipefail
root=$1
failures=0
links=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The anchors a heading gets: lower case, punctuation but - and _ dropped,
# each blank a -. Text in code blocks is no heading.
anchors() {
  awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# The links of a document outside code: [text](target), one a line.
links_of() {
  awk '/^```/ { code = !code; next } !code' "$1" | sed -E 's/`[^`]*`//g' |
    grep -oE '\]\([^)[:space:]]+\)' | sed -E 's/^\]\(//; s/\)$//'
}

documents=("$root/README.md")
for document in "$root"/docs/*.md; do
  [ -e "$document" ] && documents+=("$document")
done
[ "${#documents[@]}" -gt 1 ] || fail "docs/ holds no document"

for document in "${documents[@]}"; do
  name=${document#"$root"/}
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    links=$((links + 1))
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    part=
    [[ $target == *#* ]] && part=${target#*#}
    if [ -z "$file" ]; then
      path=$document
    else
      path=$(dirname "$document")/$file
    fi
    if [ ! -e "$path" ]; then
      fail "$name links $target: no such file"
      continue
    fi
    resolved=$(realpath -m "$path")
    [[ $resolved == "$(realpath "$root")"/* || $resolved == "$(realpath "$root")" ]] ||
      fail "$name links $target, outside the repository"
    if [ -n "$part" ]; then
      if [ ! -f "$path" ] || [[ $path != *.md ]]; then
        fail "$name links $target: a part of what is no document"
      elif ! anchors "$path" | grep -qxF -- "$part"; then
        fail "$name links $target: no heading of that anchor"
      fi
    fi
  done < <(links_of "$document")
done

# Each document of docs/ opens with its contents: before its first section,
# a link to every section.
for document in "$root"/docs/*.md; do
  [ -e "$document" ] || continue
  name=${document#"$root"/}
  contents=$(awk '/^## / { exit } { print }' "$document")
  sections=$(awk '/^```/ { code = !code; next } !code && /^## / { sub(/^## /, ""); print }' "$document" |
    tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g')
  [ -n "$sections" ] || fail "$name has no sections to list"
  while IFS= read -r anchor; do
    [ -n "$anchor" ] || continue
    grep -qF "](#$anchor)" <<<"$contents" || fail "$name: its contents do not list #$anchor"
  done <<<"$sections"
done

echo "links: ${#documents[@]} documents, $links links, $failures problems"
[ "$failures" -eq 0 ]
