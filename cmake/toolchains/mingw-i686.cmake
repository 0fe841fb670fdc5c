# The product: 32-bit Windows, built with MinGW-w64's i686 compilers of the
# win32 thread model. Their runtime imports nothing newer than the system DLLs
# of Windows 7; the posix-thread variants pull in imports that need a newer
# Windows and are kept for the 64-bit test build.
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_crustora_prefix i686-w64-mingw32)
set(_crustora_threads win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
