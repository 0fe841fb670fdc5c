# shellcheck shell=bash
# Shared by the project's scripts and tests: the Debian packages each stage
# needs, the check that they are there, what CMake says of the release, the
# DLLs the product may import, and libfaketime.
#
# scripts/setup installs the packages and fetches what Debian does not
# install; every other script only checks that what it needs is there, and
# fails saying what is missing.

# The packages, one list for each purpose (scripts/setup PURPOSE...); the
# scripts that source this file use them.
# shellcheck disable=SC2034
# The host build with every test (scripts/test, scripts/try); bindfs and fuse3
# give the POSIX tests a FUSE view of a folder; e2fsprogs, util-linux and
# mount a small full ext4 in a private mount namespace.
NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest clang-format clang-tidy attr libfaketime
  strace bindfs fuse3 e2fsprogs util-linux mount)
# What makes, signs and checks a release (scripts/test-release, scripts/check-release).
RELEASE_PACKAGES=(cmake ninja-build g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 osslsigncode
  openssl)
# The validator of the release's bill of materials (tools/sbom-check), from
# the npm registry, needs Node.js 20 and npm: when the machine has no npm,
# scripts/setup release installs these too.
RELEASE_NODE_PACKAGES=(nodejs npm)
# The Windows builds and their tests under Wine (scripts/test-windows).
WINDOWS_PACKAGES=(cmake ninja-build googletest binutils
  g++-mingw-w64-i686-win32 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 fonts-wine xvfb xdotool libfaketime util-linux osslsigncode openssl
  # What Wine's X11 driver loads for real windows; Wine only recommends them.
  libxrender1 libxcursor1 libxi6 libxrandr2 libxinerama1 libxcomposite1 libxfixes3
  libxxf86vm1 libfreetype6 libfontconfig1 fonts-liberation)
# The 32-bit Wine beside wine64, of the foreign architecture i386: it brings
# the 32-bit libraries it needs and moves some 64-bit ones to matching
# versions (wine64 is named explicitly by the tests, so the 64-bit stages are
# unaffected).
WINDOWS_I386_PACKAGES=(wine32:i386)
# The POSIX build against Samba and a program under Wine (scripts/test-peers).
PEER_PACKAGES=(samba smbclient wine64 xvfb util-linux g++-mingw-w64-x86-64-posix)
# The sanitizers and the case fuzzer (scripts/test-robustness).
ROBUSTNESS_PACKAGES=(clang libclang-rt-14-dev)
# clang-tidy over the Win32 sources too (scripts/tidy).
TIDY_PACKAGES=(g++-mingw-w64-x86-64-posix)
# The measurements (bench/run).
BENCH_PACKAGES=(hyperfine time jq g++-mingw-w64-i686-win32 binutils-mingw-w64-i686)

# missing_packages PACKAGE...: prints those not installed, blank-separated;
# nothing when all are.
missing_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] || echo "${missing[*]}"
}

# require_packages PACKAGE...: fails, naming them, when any is not installed.
require_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Missing Debian packages: $missing (scripts/setup installs them)" >&2
  return 1
}

# release_fact BUILD_DIR NAME: what CMake wrote of the release into
# BUILD_DIR/release-facts (cmake/Package.cmake) when it configured the
# product: `package` (the package's file name), `version`, `build-record` or `bill` (the names of the
# build record and the bill of materials beside the package). Fails, saying
# so, when the folder holds no configured product.
release_fact() {
  local file=$1/release-facts value
  value=$(sed -n "s/^$2=//p" "$file" 2>/dev/null) || true
  if [ -z "$value" ]; then
    echo "$file gives no $2: configure the product first (cmake --preset windows-x86)" >&2
    return 1
  fi
  printf '%s\n' "$value"
}

# The validator of the bill of materials: its npm packages as
# tools/sbom-check/package-lock.json pins them, installed into its
# node_modules by scripts/setup release (npm ci), which then writes the
# lock file's SHA-256 into SBOM_CHECK_STAMP.
SBOM_CHECK_DIR=tools/sbom-check
SBOM_CHECK_STAMP=$SBOM_CHECK_DIR/node_modules/.installed-lock-sha256

# sbom_check_installed: whether the validator's packages are installed as
# the lock file pins them.
sbom_check_installed() {
  [ -f "$SBOM_CHECK_STAMP" ] &&
    [ "$(<"$SBOM_CHECK_STAMP")" = "$(sha256sum <"$SBOM_CHECK_DIR/package-lock.json" | cut -d' ' -f1)" ]
}

# require_sbom_check: fails, saying what to run, when node or the
# validator's packages are missing.
require_sbom_check() {
  if ! command -v node >/dev/null || ! sbom_check_installed; then
    echo "The validator of the bill of materials ($SBOM_CHECK_DIR) is not installed" \
      "(scripts/setup release installs it)" >&2
    return 1
  fi
}

# The DLLs the product may import, upper case: Windows' own, and of those only
# what it uses today. Checked by tests/wine/check-product.sh and bench/run.
PRODUCT_DLLS=(ADVAPI32.DLL KERNEL32.DLL MSVCRT.DLL USER32.DLL)

# product_imports EXE: the DLLs a 32-bit Windows image imports, upper case,
# sorted, blank-separated. Fails when objdump cannot read it.
product_imports() {
  local headers
  headers=$(i686-w64-mingw32-objdump -p "$1") || return 1
  awk '/DLL Name:/ { print toupper($3) }' <<<"$headers" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'
}

# foreign_imports IMPORTS: those of the blank-separated DLLs that are not in
# PRODUCT_DLLS, blank-separated; nothing when all are.
foreign_imports() {
  local dll others=()
  for dll in $1; do
    [[ " ${PRODUCT_DLLS[*]} " == *" $dll "* ]] || others+=("$dll")
  done
  [ ${#others[@]} -eq 0 ] || echo "${others[*]}"
}

# faketime_library: prints the file of libfaketime for this machine's own
# architecture, as the package libfaketime installed it (the package faketime
# holds only the command, which the tests do not use). Fails with a message
# when it is not installed: a test that sets the clock cannot run without it.
faketime_library() {
  local arch library
  arch=$(dpkg --print-architecture 2>/dev/null) || arch=unknown
  library=$(dpkg-query -L "libfaketime:$arch" 2>/dev/null | grep -m1 '/faketime/libfaketime\.so\.1$') || true
  if [ -z "$library" ] || [ ! -f "$library" ]; then
    echo "libfaketime is not installed for $arch (Debian package libfaketime:$arch):" \
      "the clock cannot be set" >&2
    return 1
  fi
  printf '%s\n' "$library"
}

# The holder (tests/peers/hold_open.cpp): a tiny Windows program that holds
# a file open, shared with nobody, for the tests of another program holding
# the store. Compiled with these flags here and checked with them by
# scripts/tidy.
HOLD_OPEN_FLAGS=(-std=c++20 -Wall -Wextra -Werror -municode)

# build_hold_open: builds it into build/peers/hold_open.exe, small and on its
# own (-Os, static, stripped).
build_hold_open() {
  mkdir -p build/peers
  x86_64-w64-mingw32-g++ "${HOLD_OPEN_FLAGS[@]}" -Os -static -s \
    -o build/peers/hold_open.exe tests/peers/hold_open.cpp
}

# timed NAME COMMAND...: runs COMMAND under the heading "== NAME", then says
# what it cost, "== NAME: N s", whether it passed or not; returns its status.
# Errexit does not hold inside COMMAND: a function given as COMMAND chains
# its steps with && itself.
timed() {
  local name=$1 started=$SECONDS status=0
  shift
  echo "== $name"
  "$@" || status=$?
  echo "== $name: $((SECONDS - started)) s"
  return $status
}

# configure_and_build PRESET: configures the preset (quietly) and builds it.
configure_and_build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# test_jobs: how many tests a ctest run starts at once, every core this
# process may use unless CRUSTORA_TEST_JOBS says otherwise.
test_jobs() {
  echo "${CRUSTORA_TEST_JOBS:-$(nproc)}"
}

# ctest_timed COMMAND...: runs COMMAND, a ctest command line (perhaps behind
# a command that runs it, as setarch does), with test_jobs tests at a time,
# then says which ten tests took longest, slowest first. Returns ctest's
# status (the scripts that source this file set pipefail).
ctest_timed() {
  local log status=0
  log=$(mktemp)
  "$@" --parallel "$(test_jobs)" 2>&1 | tee "$log" || status=$?
  echo "The ten slowest tests:"
  awk 'match($0, /Test +#[0-9]+: /) && match($0, /[0-9.]+ sec$/) {
         line = $0
         sub(/^.*Test +#[0-9]+: /, "", line)
         name = line; sub(/ .*$/, "", name)
         printf "%10.2f s  %s\n", $(NF - 1), name
       }' "$log" | sort -rn | head -n 10
  rm -f "$log"
  return $status
}
