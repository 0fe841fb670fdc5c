# What the linker takes into the product from outside the build, for the
# release's bill of materials (ReleaseRecord.cmake) and its licence notices
# (ReleaseNotices.cmake).

# The runtimes that may be linked into the program, each a name, the files
# that are it (a regular expression on their real paths) and its licence as
# its package's copyright file states it, with a line of that file that says
# so.
#   libgcc, libstdc++: GCC's runtime libraries, "GNU General Public License
#     (v3 or later) with version 3.1 of the GCC Runtime Library Exception".
#   mingw-w64-crt: the start-up code, C library additions and import
#     libraries of MinGW-w64. Its copyright file puts the package under the
#     ZPL 2.1 (Files: *) and the start-up code and most C library sources
#     (mingw-w64-crt/crt, misc, math, stdio) in the public domain; a few
#     sources it lists under other permissive licences (gdtoa's number
#     conversion, getopt, basename) are not what this program links.
set(_runtime_names libgcc libstdc++ mingw-w64-crt)
set(_runtime_files_libgcc "/(libgcc(_eh)?\\.a|crt(begin|end|fastmath)\\.o)$")
set(_runtime_licence_libgcc "GPL-3.0-or-later WITH GCC-exception-3.1")
set(_runtime_says_libgcc "GCC RUNTIME LIBRARY EXCEPTION")
set(_runtime_files_libstdc++ "/lib(std|sup)c\\+\\+\\.a$")
set(_runtime_licence_libstdc++ "GPL-3.0-or-later WITH GCC-exception-3.1")
set(_runtime_says_libstdc++ "GCC RUNTIME LIBRARY EXCEPTION")
set(_runtime_files_mingw-w64-crt "^/usr/[a-z0-9_]+-w64-mingw32/lib/[^/]+\\.[ao]$")
set(_runtime_licence_mingw-w64-crt "ZPL-2.1 AND LicenseRef-Public-Domain")
set(_runtime_says_mingw-w64-crt "License: ZPL-2.1")

# crustora_linked_files MAP VARIABLE: what the linker took in from outside
# the build, as the link map MAP names it: each archive that gave it a member,
# and each object it loaded whole (start-up code); by their real paths, in
# name order.
function(crustora_linked_files map variable)
  file(STRINGS ${map} _map_lines REGEX "^(LOAD )?/")
  set(_linked_files "")
  foreach(_line IN LISTS _map_lines)
    # (Two tests: if() tries both sides of an OR, and the second match clears
    # what the first found.)
    set(_file "")
    if(_line MATCHES "^(/[^(]+\\.a)\\(")
      set(_file "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^LOAD (/.+\\.o)$")
      set(_file "${CMAKE_MATCH_1}")
    endif()
    if(NOT _file STREQUAL "")
      get_filename_component(_file "${_file}" REALPATH)
      list(APPEND _linked_files "${_file}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _linked_files)
  list(SORT _linked_files)
  set(${variable} "${_linked_files}" PARENT_SCOPE)
endfunction()
