# The test suites as 32-bit Windows programs, for the tests that run under
# Wine's 32-bit loader. Like the 64-bit suites they need std::mutex, so they
# are built with MinGW-w64's i686 posix-thread compilers; the product itself
# keeps the win32 thread model (mingw-i686.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_crustora_prefix i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_crustora_prefix}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_crustora_prefix}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_crustora_prefix}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_crustora_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked, so that Wine finds no missing runtime DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs (and the test discovery) run under Wine's 32-bit loader, by
# the route that tests/wine/x86-run takes (CRUSTORA_X86_ROUTE, set by
# scripts/test-windows): natively, or under qemu-i386 where this kernel runs
# no 32-bit code. The environment chooses the prefix, as for the 64-bit
# suites.
get_filename_component(_crustora_source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_crustora_source_dir}/tests/wine/x86-run /usr/lib/wine/wine)

set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
