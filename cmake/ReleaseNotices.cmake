# The licence notices of the runtimes linked into RemoveSampleData.exe, for
# its package: LICENSES.txt, with Windows line ends. Run by the build once
# the program is linked:
#
#   cmake -DCRUSTORA_MAP=<link map> -DCRUSTORA_OUTPUT=<file> -P ReleaseNotices.cmake
#
# Each runtime of Runtimes.cmake that the link map shows linked in is named
# with its Debian package, version and licence, and the copyright file that
# package installs (/usr/share/doc/PACKAGE/copyright) follows whole, once
# for packages whose files are the same; so the notices are those of the
# toolchain that built the program, never a copy kept by hand. GCC's
# runtime libraries name the GNU GPL version 3 by its file on a Debian
# system, which Windows has not: its text (base-files'
# /usr/share/common-licenses/GPL-3) follows too. A runtime whose package
# cannot be named, or whose copyright file no longer states its licence,
# stops the build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Runtimes.cmake)

foreach(_input IN ITEMS CRUSTORA_MAP CRUSTORA_OUTPUT)
  if("${${_input}}" STREQUAL "")
    message(FATAL_ERROR "ReleaseNotices.cmake needs -D${_input}=...")
  endif()
endforeach()
# No notices from an earlier build are left to be packaged when these fail.
file(REMOVE ${CRUSTORA_OUTPUT})
if(NOT EXISTS ${CRUSTORA_MAP})
  message(FATAL_ERROR "No link map ${CRUSTORA_MAP}: the program's licence notices are "
                      "taken from what its link took in")
endif()
crustora_linked_files(${CRUSTORA_MAP} _linked_files)

# The runtimes linked in, and their files.
set(_linked_runtimes "")
set(_runtime_file_list "")
foreach(_name IN LISTS _runtime_names)
  set(_files_${_name} "")
  foreach(_file IN LISTS _linked_files)
    if(_file MATCHES "${_runtime_files_${_name}}")
      list(APPEND _files_${_name} "${_file}")
    endif()
  endforeach()
  if(NOT _files_${_name} STREQUAL "")
    list(APPEND _linked_runtimes ${_name})
    list(APPEND _runtime_file_list ${_files_${_name}})
  endif()
endforeach()
if(_linked_runtimes STREQUAL "")
  message(FATAL_ERROR "${CRUSTORA_MAP} shows no runtime of Runtimes.cmake linked in")
endif()

# Their packages: one dpkg-query for all the files.
execute_process(COMMAND dpkg-query -S ${_runtime_file_list} RESULT_VARIABLE _status
                OUTPUT_VARIABLE _owners ERROR_VARIABLE _errors)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "The runtimes linked into the program belong to no Debian package, "
                      "whose copyright file would give their notices:\n${_errors}")
endif()
string(REPLACE "\n" ";" _owners "${_owners}")
foreach(_line IN LISTS _owners)
  if(_line MATCHES "^([^:, ]+)(:[a-z0-9]+)?(, [^:]+)?: (/.+)$")
    set("_owner_${CMAKE_MATCH_4}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

# _crustora_field VARIABLE PACKAGE FIELD: a field of an installed package.
function(_crustora_field variable package field)
  execute_process(COMMAND dpkg-query -W "-f=\${${field}}" "${package}"
                  RESULT_VARIABLE _status OUTPUT_VARIABLE _value ERROR_VARIABLE _errors)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-query -W ${package} failed (${_status}):\n${_errors}")
  endif()
  set(${variable} "${_value}" PARENT_SCOPE)
endfunction()

set(_rule "======================================================================")
set(_summary "")
set(_texts "")  # the copyright files, each by the SHA-256 of its text
set(_needs_gpl3 NO)
foreach(_name IN LISTS _linked_runtimes)
  set(_package "")
  foreach(_file IN LISTS _files_${_name})
    if(NOT DEFINED "_owner_${_file}")
      message(FATAL_ERROR "${_file}, linked into the program, belongs to no Debian package")
    endif()
    if(NOT _package STREQUAL "" AND NOT _package STREQUAL "${_owner_${_file}}")
      message(FATAL_ERROR "${_name} comes from two packages, ${_package} and ${_owner_${_file}}")
    endif()
    set(_package "${_owner_${_file}}")
  endforeach()
  set(_copyright /usr/share/doc/${_package}/copyright)
  if(NOT EXISTS ${_copyright})
    message(FATAL_ERROR "${_package} installs no ${_copyright}: no notices for ${_name}")
  endif()
  file(STRINGS ${_copyright} _says REGEX "${_runtime_says_${_name}}" LIMIT_COUNT 1)
  if(_says STREQUAL "")
    message(FATAL_ERROR "${_copyright} no longer says \"${_runtime_says_${_name}}\": "
                        "check the licence of ${_name} in cmake/Runtimes.cmake")
  endif()
  if(_runtime_licence_${_name} MATCHES "GPL-3\\.0")
    set(_needs_gpl3 YES)
  endif()
  _crustora_field(_version ${_package} Version)
  string(APPEND _summary "  ${_name}: ${_runtime_licence_${_name}}\n"
                         "    from the Debian package ${_package} ${_version}\n")
  file(READ ${_copyright} _text)
  string(SHA256 _hash "${_text}")
  if(NOT DEFINED _text_${_hash})
    list(APPEND _texts ${_hash})
    set(_text_${_hash} "${_text}")
    set(_path_${_hash} ${_copyright})
    set(_names_${_hash} "${_name}")
    set(_same_${_hash} "")
  else()
    string(APPEND _names_${_hash} ", ${_name}")
    if(NOT _copyright STREQUAL _path_${_hash} AND NOT _copyright IN_LIST _same_${_hash})
      list(APPEND _same_${_hash} ${_copyright})
    endif()
  endif()
endforeach()

set(_notices "RemoveSampleData.exe: the licences of the libraries built into it
${_rule}

RemoveSampleData.exe is a single file: the runtime libraries of the
compiler that built it are linked into it. Their licences ask that their
notices go with the program. Here they are, as the Debian packages that
the program was built with install them.

${_summary}")
foreach(_hash IN LISTS _texts)
  string(APPEND _notices "\n\n${_rule}\n${_names_${_hash}}: ${_path_${_hash}}\n")
  foreach(_same IN LISTS _same_${_hash})
    string(APPEND _notices "(the same text as ${_same})\n")
  endforeach()
  string(APPEND _notices "${_rule}\n\n${_text_${_hash}}")
endforeach()
if(_needs_gpl3)
  set(_gpl3 /usr/share/common-licenses/GPL-3)
  if(NOT EXISTS ${_gpl3})
    message(FATAL_ERROR "No ${_gpl3} (base-files): the GPL that GCC's runtime names")
  endif()
  file(READ ${_gpl3} _text)
  string(APPEND _notices "\n\n${_rule}\nThe GNU General Public License, version 3, that the notices above name\n"
                         "as /usr/share/common-licenses/GPL-3\n${_rule}\n\n${_text}")
endif()
string(STRIP "${_notices}" _notices)
string(APPEND _notices "\n")
string(REPLACE "\r\n" "\n" _notices "${_notices}")
string(REPLACE "\n" "\r\n" _notices "${_notices}")
file(WRITE ${CRUSTORA_OUTPUT} "${_notices}")
