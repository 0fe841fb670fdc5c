#!/usr/bin/env bash
# Static checks of the product, the 32-bit RemoveSampleData.exe: what Windows
# reads from its headers before it runs a single instruction.
#
# Usage: tests/wine/check-product.sh EXE VERSION
#   VERSION  the project's version, MAJOR.MINOR, as CMake gave it to the build
#            (scripts/lib.sh: release_fact BUILD_DIR version)
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/../../scripts/lib.sh"

if [ $# -ne 2 ] || ! [[ $2 =~ ^([0-9]+)\.([0-9]+)$ ]]; then
  echo "usage: tests/wine/check-product.sh EXE MAJOR.MINOR" >&2
  exit 2
fi
exe=$1
version=$2
major=${BASH_REMATCH[1]}
minor=${BASH_REMATCH[2]}
objdump=i686-w64-mingw32-objdump
strings=i686-w64-mingw32-strings
passes=0
failures=0

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
    passes=$((passes + 1))
  else
    echo "FAIL $what" >&2
    failures=$((failures + 1))
  fi
}

if ! headers=$("$objdump" -p "$exe" 2>&1); then
  echo "FAIL $exe is not a 32-bit Windows image: $headers" >&2
  exit 1
fi
header() { awk -v key="$1" '$1 == key { print $2; exit }' <<<"$headers"; }

# The imported DLLs, in upper case, sorted.
imports=$(product_imports "$exe")
# Every UTF-16 text in the file, one a line: the version resource's keys and
# values follow each other.
wide_strings=$("$strings" -el -n 3 "$exe")
version_value() { grep -A1 -x -F "$1" <<<"$wide_strings" | sed -n 2p; }
# The fixed part of the version resource: signature, structure version 1.0,
# file version MAJOR.MINOR.0.0, product version the same. Each version is two
# 32-bit words, little-endian: MAJOR in the high half of the first, MINOR in
# its low half, 0.0 in the second.
version_words=$(printf '%02x%02x%02x%02x00000000' $((minor & 255)) $((minor >> 8)) \
  $((major & 255)) $((major >> 8)))
fixed_version=bd04effe00000100$version_words$version_words
bytes=$(od -An -tx1 -v "$exe" | tr -d ' \n')
manifest=$("$strings" -a -n 8 "$exe")
# The file header follows the "PE\0\0" signature, whose offset is at 60; its
# time stamp is at 8.
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
link_time=$(od -An -tu4 -j$((pe_offset + 8)) -N4 "$exe" | tr -d ' ')

check "a 32-bit image (PE32, not PE32+)" \
  grep -q 'file format pei-i386' <<<"$headers"
check "optional header magic 010b" [ "$(header Magic)" = 010b ]
check "Windows GUI subsystem (2)" [ "$(header Subsystem)" = 00000002 ]
check "made for Windows 7 (6.1) and later" \
  [ "$(header MajorOSystemVersion).$(header MinorOSystemVersion)" = 6.1 ]
check "subsystem version 6.1" \
  [ "$(header MajorSubsystemVersion).$(header MinorSubsystemVersion)" = 6.1 ]
check "data execution prevention" grep -q NX_COMPAT <<<"$headers"
check "address space layout randomisation" grep -q DYNAMIC_BASE <<<"$headers"
# allowed_imports: whether the product imports DLLs, and none beyond PRODUCT_DLLS.
allowed_imports() { [ -n "$imports" ] && [ -z "$(foreign_imports "$imports")" ]; }
check "imports no DLL beyond ${PRODUCT_DLLS[*]} (found: $imports)" allowed_imports
check "a version resource (type 16)" grep -q 'Entry: ID: 0x000010,' <<<"$headers"
check "a manifest resource (type 24)" grep -q 'Entry: ID: 0x000018,' <<<"$headers"
check "fixed file and product version $version.0.0" grep -q "$fixed_version" <<<"$bytes"
check "FileVersion $version" [ "$(version_value FileVersion)" = "$version" ]
check "ProductVersion $version" [ "$(version_value ProductVersion)" = "$version" ]
check "ProductName Crustora" [ "$(version_value ProductName)" = Crustora ]
check "FileDescription" \
  [ "$(version_value FileDescription)" = "Removes the sample database of a Crustora store" ]
check "OriginalFilename RemoveSampleData.exe" \
  [ "$(version_value OriginalFilename)" = RemoveSampleData.exe ]
check "manifest: runs as the invoking user" \
  grep -q 'requestedExecutionLevel level="asInvoker"' <<<"$manifest"
check "manifest: supports Windows 7 to 11" bash -c '
  for id in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
            1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    grep -q "supportedOS Id=\"{$id}\"" <<<"$1" || exit 1
  done' _ "$manifest"
check "manifest: per-monitor DPI awareness (PerMonitorV2)" grep -q \
  '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
  <<<"$manifest"
check "manifest: per-monitor DPI awareness before Windows 10 (true/pm)" grep -q \
  '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
  <<<"$manifest"
check "manifest: paths past 260 characters (longPathAware)" grep -q \
  '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
  <<<"$manifest"
check "manifest: DPI and path settings in an asm.v3 application element" bash -c '
  tr -d "\n" <<<"$1" | grep -q "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"> *<windowsSettings>.*</windowsSettings> *</application>"' \
  _ "$manifest"
check "no link time stamp: 0 in the file header (a build's time would change the bytes)" \
  [ "$link_time" = 0 ]
check "manifest: Common-Controls 6.0" \
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest"

echo "product checks: $passes passed, $failures failed"
[ $failures -eq 0 ]
