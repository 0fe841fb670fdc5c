# The product: 32-bit Windows, built with MinGW-w64's i686 compilers of the
# win32 thread model. Their runtime imports nothing newer than the system DLLs
# of Windows 7; the posix-thread variants pull in imports that need a newer
# Windows and are kept for the 64-bit test build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_crustora_prefix i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_crustora_prefix}-gcc-win32 ${_crustora_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_crustora_prefix}-g++-win32 ${_crustora_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_crustora_prefix}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_crustora_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable carries its own C++ and GCC runtime: it needs no DLL
# beside it, only the DLLs of Windows itself.
#
# Kept small (the preset builds it for size, -Os): each function and datum in
# a section of its own so that the linker drops those nothing uses, and no
# symbols in the file (-s). A GUI program has no standard error, so the C++
# runtime's default terminate handler, which would write the demangled type
# of an uncaught exception there before it aborts, is abort itself: that
# leaves the demangler out, a fifth of the program. bench/run checks the size.
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -s -Wl,--gc-sections -Wl,--defsym,__ZN9__gnu_cxx27__verbose_terminate_handlerEv=_abort")
