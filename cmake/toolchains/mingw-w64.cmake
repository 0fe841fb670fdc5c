# What the MinGW-w64 toolchain files share: the compilers of one target and
# thread model, and the target's own libraries and headers. Set before
# including: _crustora_prefix (i686-w64-mingw32 or x86_64-w64-mingw32) and
# _crustora_threads (win32 or posix).
set(CMAKE_SYSTEM_NAME Windows)

set(_crustora_names_c ${_crustora_prefix}-gcc-${_crustora_threads})
set(_crustora_names_cxx ${_crustora_prefix}-g++-${_crustora_threads})
if(_crustora_threads STREQUAL "win32")
  # The unsuffixed names are the win32 thread model unless chosen otherwise.
  list(APPEND _crustora_names_c ${_crustora_prefix}-gcc)
  list(APPEND _crustora_names_cxx ${_crustora_prefix}-g++)
endif()
find_program(CMAKE_C_COMPILER NAMES ${_crustora_names_c} REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_crustora_names_cxx} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_crustora_prefix}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${_crustora_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
