# The same source as a 64-bit Windows program, for the tests that run under
# Wine. GoogleTest needs std::mutex, which only MinGW-w64's posix-thread
# compilers provide.
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_crustora_prefix x86_64-w64-mingw32)
set(_crustora_threads posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Test programs (and the test discovery) run under Wine's 64-bit loader. The
# environment chooses the prefix: WINEPREFIX, WINEARCH=win64, and DISPLAY for
# the tests that show message boxes.
find_program(CRUSTORA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(CRUSTORA_WINE64 NAMES wine64)
if(CRUSTORA_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CRUSTORA_WINE64})
endif()

# Tests are listed when CTest runs, not when they are linked: building needs
# no Wine prefix, only running does.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
