#!/usr/bin/env bash
# The file-system calls of a removal run, call by call: the utility runs on a
# sample store under strace, and the calls it makes on its installation
# (the program folder, DATA/ and CONTROL/) must be exactly those listed in
# removal.calls, in their order. On a mismatch the difference is printed.
#
#   calls.sh UTILITY MAKE_SAMPLE_STORE LIST
#
# Three runs: the sample store answered Yes (the whole list); the same with
# the history and order files grown to 1 GiB (the same list: only record 1
# of three files is ever read); the sample store answered No (the list up to
# its line "# answered No: the run ends here", then the lines after
# "# every run ends so").
set -uo pipefail
utility=$1
make_sample_store=$2
list=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The installation's path is matched as text in strace's output.
if [[ ! $work =~ ^[A-Za-z0-9/._-]+$ ]]; then
  echo "FAIL: unusable temporary folder: $work" >&2
  exit 1
fi

# strace is part of the native packages that scripts/setup installs; without
# it, or where the kernel refuses to trace (ptrace denied to a container),
# this test cannot tell anything and fails.
if ! command -v strace >/dev/null; then
  echo "FAIL: strace is not installed (scripts/setup installs it with the native packages)" >&2
  exit 1
fi
if ! strace -qq -o /dev/null true 2>"$work/strace.err"; then
  echo "FAIL: strace cannot trace a program on this machine:" >&2
  sed 's/^/  /' "$work/strace.err" >&2
  exit 1
fi
# LeakSanitizer stops the world with ptrace, which a traced process cannot do
# (the sanitize build runs this test too).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# normalise ROOT < strace -y output: one line per call on ROOT or below, in
# the form "call path [arguments] [-> ERROR]", the path relative to ROOT.
# Each system call is named after the operation whatever variant the C
# library uses (openat is open, newfstatat on a path is stat or lstat, on a
# descriptor fstat, pread64 is pread, ...). Descriptors are shown as the path
# strace reads for them; O_LARGEFILE, addresses, buffers and sizes returned
# are left out. A file opened outside ROOT, other than the dynamic loader's
# (shared objects, ld.so.cache) and the kernel's (/proc, /sys), is listed by
# its full path: the program reads nothing but its store (no locale files).
normalise() {
  awk -v root="$1" '
    function inside(p) { return p == root || p == root "/" || index(p, root "/") == 1 }
    # A file under its private name while its deletion is decided carries
    # its inode number, which differs from run to run: INODE in the list.
    function rel(p) {
      p = p == root ? "." : p == root "/" ? "./" : substr(p, length(root) + 2)
      sub(/\.[0-9]+\.removing$/, ".INODE.removing", p)
      return p
    }
    function unquote(s) { return (s ~ /^".*"$/) ? substr(s, 2, length(s) - 2) : "" }
    # The path strace -y shows for a descriptor: 3</path>, or once the file
    # is unlinked 3</path>(deleted) (3</path (deleted)> in older versions).
    function fdpath(s) {
      sub(/\(deleted\)$/, "", s)
      if (!match(s, /^[0-9]+<.*>$/)) return ""
      s = substr(s, index(s, "<") + 1); s = substr(s, 1, length(s) - 1)
      sub(/ \(deleted\)$/, "", s)
      return s
    }
    # The arguments, split at commas outside quotes, braces and brackets.
    function split_args(s, a,   n, i, c, q, depth, cur) {
      n = 0; cur = ""; q = 0; depth = 0
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (q && c == "\\") { cur = cur c substr(s, i + 1, 1); i++; continue }
        if (c == "\"") q = !q
        else if (!q && (c == "{" || c == "[" || c == "<")) depth++
        else if (!q && (c == "}" || c == "]" || c == ">")) depth--
        else if (!q && !depth && c == ",") { a[++n] = cur; cur = ""; continue }
        cur = cur c
      }
      if (cur != "" || n) a[++n] = cur
      for (i = 1; i <= n; i++) gsub(/^ +| +$/, "", a[i])
      return n
    }
    function flags(s) { gsub(/\|O_LARGEFILE|O_LARGEFILE\|/, "", s); return s }
    function emit(name, p, rest) {
      if (inside(p)) print name " " rel(p) rest error
    }
    /^[0-9]+ +/ { sub(/^[0-9]+ +/, "") }
    !/^[a-z_0-9]+\(/ { next }             # signals, exits, unfinished calls
    {
      call = $0; sub(/\(.*/, "", call)
      # The result closes the line: "= 3<path>", "= 0", "= -1 ENOENT (text)",
      # "= 0x1 (F_WRLCK)".
      if (!match($0, /\) += (-?[0-9]+|0x[0-9a-f]+|\?)(<[^>]*>)?( [A-Z][A-Z0-9_]* \([^()]*\)| \([A-Z_]+\))?$/)) next
      body = substr($0, length(call) + 2, RSTART - length(call) - 2)
      split(substr($0, RSTART), r, " ")
      error = r[3] == "-1" ? " -> " r[4] : r[4] ~ /^\(F_[A-Z]+\)$/ ? " = " substr(r[4], 2, length(r[4]) - 2) : ""
      # A file system without user extended attributes (tmpfs before Linux
      # 6.6) answers EOPNOTSUPP where another has no attribute word (ENODATA);
      # the program takes both alike, and the list does not depend on it.
      if (call ~ /xattr$/ && error == " -> EOPNOTSUPP") error = " -> ENODATA"
      n = split_args(body, a)
      for (i = n + 1; i <= 8; i++) a[i] = ""
    }
    call == "open" || call == "openat" {
      p = unquote(call == "open" ? a[1] : a[2]); f = flags(call == "open" ? a[2] : a[3])
      m = call == "open" ? a[3] : a[4]
      if (inside(p)) emit("open", p, " " f (m != "" ? " " m : ""))
      else if (p ~ /^\// && p !~ /\.so(\.[0-9]+)*$|^\/etc\/ld\.so\.(cache|preload)$|^\/(proc|sys)\//)
        print "open " p " " f error
      next
    }
    call == "newfstatat" || call == "fstatat64" || call == "statx" {
      p = unquote(a[2])
      if (p == "" && (call == "statx" ? a[3] : a[4]) ~ /AT_EMPTY_PATH/) { emit("fstat", fdpath(a[1]), ""); next }
      nofollow = (call == "statx" ? a[3] : a[4]) ~ /AT_SYMLINK_NOFOLLOW/
      emit(nofollow ? "lstat" : "stat", p, ""); next
    }
    call == "stat" || call == "lstat" || call == "stat64" || call == "lstat64" {
      sub(/64$/, "", call); emit(call, unquote(a[1]), ""); next
    }
    call == "fstat" || call == "fstat64" { emit("fstat", fdpath(a[1]), ""); next }
    call == "getxattr" || call == "lgetxattr" { emit(call, unquote(a[1]), " " unquote(a[2])); next }
    call == "fgetxattr" { emit(call, fdpath(a[1]), " " unquote(a[2])); next }
    call == "setxattr" || call == "lsetxattr" || call == "removexattr" || call == "lremovexattr" {
      emit(call, unquote(a[1]), " " unquote(a[2])); next
    }
    call == "fsetxattr" || call == "fremovexattr" { emit(call, fdpath(a[1]), " " unquote(a[2])); next }
    call == "read" || call == "write" { emit(call, fdpath(a[1]), " " a[3]); next }
    call == "pread64" || call == "pwrite64" {
      sub(/64$/, "", call); emit(call, fdpath(a[1]), " " a[3] " at " a[4]); next
    }
    call == "fcntl" || call == "fcntl64" {
      emit("fcntl", fdpath(a[1]), " " a[2] (a[3] != "" ? " " a[3] : "")); next
    }
    call == "getdents" || call == "getdents64" { emit("getdents", fdpath(a[1]), ""); next }
    call ~ /^(close|fsync|fdatasync|ftruncate(64)?|lseek|_llseek|flock|fchmod|fchown|futimens|dup[23]?|fstatfs(64)?)$/ {
      sub(/64$/, "", call)
      emit(call, fdpath(a[1]), ""); next
    }
    call == "unlinkat" || call == "mkdirat" || call == "fchmodat" || call == "utimensat" {
      sub(/at$/, "", call); emit(call, unquote(a[2]), ""); next
    }
    # Both names, and the flags (RENAME_NOREPLACE).
    call ~ /^(renameat2?|linkat)$/ {
      from = unquote(a[2]); to = unquote(a[4])
      if (inside(from) || inside(to)) print call " " rel(from) " " rel(to) (a[5] != "" ? " " a[5] : "") error
      next
    }
    call ~ /^(rename|link|symlink|symlinkat)$/ {
      for (i = 1; i <= n; i++) if (inside(unquote(a[i]))) { emit(call, unquote(a[i]), ""); next }
      next
    }
    call ~ /^(unlink|rmdir|mkdir|chmod|chown|lchown|truncate|access|readlink|utime|utimes|chdir)$/ ||
    call ~ /^(faccessat2?|readlinkat)$/ {
      p = unquote(call ~ /at2?$/ ? a[2] : a[1]); emit(call, p, ""); next
    }'
}

# run_case NAME ANSWER EXPECTED: one run under strace, compared with EXPECTED.
failures=0
run_case() {
  local name=$1 answer=$2 expected=$3 dir="$work/$1"
  printf '%s\n' "$answer" >"$work/$name.answers"
  if ! strace -f -qq -y -e trace=%file,%desc -o "$work/$name.trace" \
    "$dir/remove-sample-data" <"$work/$name.answers" >"$work/$name.out" 2>"$work/$name.err"; then
    echo "FAIL [$name]: the traced run failed:" >&2
    cat "$work/$name.err" >&2
    failures=$((failures + 1))
    return
  fi
  normalise "$dir" <"$work/$name.trace" >"$work/$name.calls"
  if diff -u --label "expected ($list)" --label "made by the run" \
    "$expected" "$work/$name.calls" >"$work/$name.diff"; then
    echo "PASS [$name]: $(wc -l <"$work/$name.calls") calls as listed"
  else
    echo "FAIL [$name]: the calls differ from the list (- listed, + made):" >&2
    cat "$work/$name.diff" >&2
    failures=$((failures + 1))
  fi
}

# new_installation NAME: the program beside a sample store.
new_installation() {
  mkdir "$work/$1"
  cp "$utility" "$work/$1/remove-sample-data"
  "$make_sample_store" "$work/$1" >/dev/null || {
    echo "FAIL: make-sample-store $work/$1" >&2
    exit 1
  }
}

# The list without its comments; the run answered No stops at its marker,
# and then makes what every run makes at its end (the lines after
# "# every run ends so").
grep -v -e '^#' -e '^$' "$list" >"$work/yes.expected"
{
  sed -n '/^# answered No: the run ends here/q; /^#/d; /^$/d; p' "$list"
  sed -n '/^# every run ends so/,$ { /^#/d; /^$/d; p }' "$list"
} >"$work/no.expected"
for marker in '# answered No: the run ends here' '# every run ends so'; do
  if ! grep -q "^$marker" "$list"; then
    echo "FAIL: $list has no line '$marker'" >&2
    exit 1
  fi
done

new_installation sample-yes
run_case sample-yes y "$work/yes.expected"
[ -z "$(ls -A "$work/sample-yes/DATA")" ] || {
  echo "FAIL [sample-yes]: files left in DATA: $(ls "$work/sample-yes/DATA")" >&2
  failures=$((failures + 1))
}

new_installation big-yes
truncate -s 1G "$work/big-yes/DATA/CrusHist.DAT" "$work/big-yes/DATA/CrusOrdr.DAT"
run_case big-yes y "$work/yes.expected"

new_installation sample-no
run_case sample-no n "$work/no.expected"
left=("$work/sample-no/DATA"/*)
[ "${#left[@]}" -eq 7 ] || {
  echo "FAIL [sample-no]: files went from DATA: $(ls "$work/sample-no/DATA")" >&2
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ]
