# Shared by the project's scripts and tests: installs missing Debian packages,
# finds libfaketime.

# install_packages PACKAGE...: installs those not yet installed.
install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # Another install may hold the package manager's lock (a second script of
  # ours, or the system's own updates): wait for it rather than fail.
  local wait=(-o DPkg::Lock::Timeout=900)
  "${sudo[@]}" apt-get "${wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

NATIVE_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest clang-format clang-tidy attr libfaketime
  strace bindfs fuse3)
# What makes, signs and checks a release (scripts/test-release, scripts/check-release).
RELEASE_PACKAGES=(cmake ninja-build g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 osslsigncode
  openssl)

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
