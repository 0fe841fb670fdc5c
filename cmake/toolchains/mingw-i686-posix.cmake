# The test suites as 32-bit Windows programs, for the tests that run under
# Wine's 32-bit loader. Like the 64-bit suites they need std::mutex, so they
# are built with MinGW-w64's i686 posix-thread compilers; the product itself
# keeps the win32 thread model (mingw-i686.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_crustora_prefix i686-w64-mingw32)
set(_crustora_threads posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Test programs (and the test discovery) run under Wine's 32-bit loader, by
# the route that tests/wine/x86-run takes (CRUSTORA_X86_ROUTE, set by
# scripts/test-windows): natively, or under qemu-i386 where this kernel runs
# no 32-bit code. The environment chooses the prefix, as for the 64-bit
# suites.
get_filename_component(_crustora_source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_crustora_source_dir}/tests/wine/x86-run /usr/lib/wine/wine)

set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
