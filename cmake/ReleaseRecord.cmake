# Run by CPack once it has made the package, before ReleaseFiles.cmake writes
# SHA256SUMS (which lists both files): writes beside the package
#
# - <package>.buildinfo, the record of what built it: one `Key: value` a line
#   (docs/release.md, "What built it, and what it holds", says what each key
#   holds). Each Debian package whose files went into the program's bytes is found from
#   the build itself: the programs the toolchain ran (compiler driver,
#   compiler proper, assembler, linker, resource compiler), every header the
#   objects were compiled from (Ninja's record of dependencies) and every
#   file the linker took in (the link map, RemoveSampleData.map), each
#   mapped to its package by dpkg. scripts/check-release compares them with
#   the checking machine's.
# - <package>.cdx.json, the bill of materials of the program (CycloneDX 1.6
#   JSON): the program with its version and hash as shipped, each runtime
#   linked into it statically (from the link map, with its package, version
#   and licence), and each DLL of Windows it imports (as objdump reads the
#   program's import table).
#
# Both are the same for two builds of the same source with the same
# toolchain: no build folder, no host and no time but the release time are
# written into them, and the bill's serial number is derived from its content.

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Runtimes.cmake)
string(TIMESTAMP _release_time "%Y-%m-%dT%H:%M:%SZ" UTC)

set(_binary_dir ${CPACK_CRUSTORA_BINARY_DIR})
set(_built ${_binary_dir}/RemoveSampleData.exe)
set(_shipped ${CPACK_TEMPORARY_DIRECTORY}/RemoveSampleData.exe)
set(_map ${_binary_dir}/RemoveSampleData.map)
set(_record ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.buildinfo)
set(_bom ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.cdx.json)

# _crustora_refuse MESSAGE...: stops with MESSAGE, and takes the package
# away first, so that CPack leaves none without its records.
function(_crustora_refuse)
  file(REMOVE ${CPACK_PACKAGE_FILES} ${_record} ${_bom})
  message(FATAL_ERROR ${ARGN})
endfunction()

# _crustora_run VARIABLE COMMAND...: runs COMMAND, its output without the
# final line end into VARIABLE; no package when it fails.
function(_crustora_run variable)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _status OUTPUT_VARIABLE _output
                  ERROR_VARIABLE _errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _status EQUAL 0)
    string(REPLACE ";" " " _command "${ARGN}")
    _crustora_refuse("The release's records need `${_command}`, which failed "
                        "(${_status}):\n${_errors}")
  endif()
  set(${variable} "${_output}" PARENT_SCOPE)
endfunction()

# _crustora_owner VARIABLE FILE [OPTIONAL]: the Debian package that
# installed FILE (by its real path); no package when none did (the release is
# made with Debian's toolchain, whose every version can be named), or with
# OPTIONAL, an empty VARIABLE.
# Looked up in what _crustora_find_owners found first.
function(_crustora_owner variable file)
  get_filename_component(_real "${file}" REALPATH)
  if(DEFINED "_crustora_owner_${_real}")
    set(${variable} "${_crustora_owner_${_real}}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND dpkg-query -S "${_real}" RESULT_VARIABLE _status
                  OUTPUT_VARIABLE _output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${variable} "" PARENT_SCOPE)
  if(NOT _status EQUAL 0 OR NOT _output MATCHES "^([^:, ]+)(:[a-z0-9]+)?: ")
    if("${ARGN}" STREQUAL "OPTIONAL")
      return()
    endif()
    _crustora_refuse("${_real} belongs to no Debian package: the release is built with "
                        "Debian's toolchain alone, whose versions its build record names")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# _crustora_package_field VARIABLE PACKAGE FIELD: a field of an installed
# package (dpkg-query -W), such as Version or Architecture.
function(_crustora_package_field variable package field)
  _crustora_run(_value dpkg-query -W "-f=\${${field}}" "${package}")
  set(${variable} "${_value}" PARENT_SCOPE)
endfunction()

# _crustora_json VARIABLE TEXT: TEXT as a JSON string, quotes included.
function(_crustora_json variable text)
  if(text MATCHES "[\n\r\t]")
    _crustora_refuse("No control characters in the bill of materials: ${text}")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${variable} "\"${text}\"" PARENT_SCOPE)
endfunction()

# --- What built it ----------------------------------------------------------

# The programs the build ran. The compiler driver names the compiler proper,
# assembler and linker it runs.
set(_cxx ${CPACK_CRUSTORA_CXX_COMPILER})
set(_tool_files ${_cxx} ${CPACK_CRUSTORA_RC_COMPILER})
foreach(_program IN ITEMS cc1plus as ld collect2)
  _crustora_run(_file ${_cxx} -print-prog-name=${_program})
  if(NOT IS_ABSOLUTE "${_file}")
    _crustora_refuse("${_cxx} does not say where its ${_program} is (${_file})")
  endif()
  list(APPEND _tool_files ${_file})
endforeach()

# The headers, as Ninja recorded them when it compiled the objects: those of
# the toolchain, not of the source or the build.
_crustora_run(_deps ${CPACK_CRUSTORA_MAKE_PROGRAM} -C ${_binary_dir} -t deps)
string(REGEX MATCHALL "\n +/[^\n]+" _headers "${_deps}")
set(_header_files "")
foreach(_header IN LISTS _headers)
  string(STRIP "${_header}" _header)
  cmake_path(IS_PREFIX CPACK_CRUSTORA_SOURCE_DIR "${_header}" NORMALIZE _ours)
  cmake_path(IS_PREFIX _binary_dir "${_header}" NORMALIZE _generated)
  if(NOT _ours AND NOT _generated)
    list(APPEND _header_files "${_header}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _header_files)
if(_header_files STREQUAL "")
  _crustora_refuse("Ninja recorded no header of the toolchain in ${_binary_dir}: build the "
                      "product first (cmake --build --preset windows-x86)")
endif()

# What the linker took in from outside the build: each archive that gave it
# a member, and each object it loaded whole (start-up code).
if(NOT EXISTS ${_map})
  _crustora_refuse("No link map ${_map}: build the product again (cmake --build "
                      "--preset windows-x86) with this configuration")
endif()
crustora_linked_files(${_map} _linked_files)

# Their packages, in name order: one dpkg-query for all the files (each call
# reads dpkg's whole list of files), its answers kept for _crustora_owner.
set(_real_files "")
foreach(_file IN LISTS _tool_files _linked_files _header_files)
  get_filename_component(_real "${_file}" REALPATH)
  list(APPEND _real_files "${_real}")
endforeach()
list(REMOVE_DUPLICATES _real_files)
execute_process(COMMAND dpkg-query -S ${_real_files} RESULT_VARIABLE _status
                OUTPUT_VARIABLE _owners ERROR_VARIABLE _errors)
if(NOT _status EQUAL 0)
  _crustora_refuse("Files that the build used belong to no Debian package: the release "
                   "is built with Debian's toolchain alone, whose versions its build "
                   "record names:\n${_errors}")
endif()
string(REPLACE "\n" ";" _owners "${_owners}")
foreach(_line IN LISTS _owners)
  if(_line MATCHES "^([^:, ]+)(:[a-z0-9]+)?(, [^:]+)?: (/.+)$")
    set("_crustora_owner_${CMAKE_MATCH_4}" "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(_packages "")
foreach(_file IN LISTS _real_files)
  _crustora_owner(_package "${_file}")
  list(APPEND _packages ${_package})
endforeach()
list(REMOVE_DUPLICATES _packages)
list(SORT _packages)

# Whether the program is signed: the shipped one is then not the one built.
file(SHA256 ${_built} _built_hash)
file(SHA256 ${_shipped} _shipped_hash)
if(_built_hash STREQUAL _shipped_hash)
  set(_signed no)
else()
  set(_signed yes)
  # The osslsigncode that SignRelease.cmake found, or, when that is no
  # package's (a wrapper that runs it), Debian's osslsigncode provided that
  # it is the version the program says it is.
  find_program(_osslsigncode osslsigncode REQUIRED)
  _crustora_owner(_signer_package ${_osslsigncode} OPTIONAL)
  if(_signer_package STREQUAL "")
    _crustora_run(_says ${_osslsigncode} --version)
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" osslsigncode
                    OUTPUT_VARIABLE _version ERROR_QUIET)
    string(REGEX REPLACE "^[0-9]+:|-[^-]*$" "" _upstream "${_version}")
    if(_upstream STREQUAL "" OR NOT _says MATCHES "^osslsigncode ${_upstream}[ ,]")
      _crustora_refuse("${_osslsigncode} belongs to no Debian package, and is not Debian's "
                       "osslsigncode (${_version}): the build record cannot name it")
    endif()
    set(_signer_package osslsigncode)
  endif()
endif()

# The commit: CRUSTORA_SOURCE_COMMIT when set (as builders of an exported
# commit, which is no repository, pass it), else the source's own, marked
# when its files differ from it; else unknown.
set(_commit "$ENV{CRUSTORA_SOURCE_COMMIT}")
if(_commit STREQUAL "")
  execute_process(COMMAND git rev-parse --verify HEAD
                  WORKING_DIRECTORY ${CPACK_CRUSTORA_SOURCE_DIR} RESULT_VARIABLE _status
                  OUTPUT_VARIABLE _commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_status EQUAL 0)
    execute_process(COMMAND git status --porcelain
                    WORKING_DIRECTORY ${CPACK_CRUSTORA_SOURCE_DIR}
                    OUTPUT_VARIABLE _changes ERROR_QUIET)
    if(NOT _changes STREQUAL "")
      string(APPEND _commit " with changes not committed")
    endif()
  else()
    set(_commit "unknown")
  endif()
endif()

_crustora_run(_ninja_version ${CPACK_CRUSTORA_MAKE_PROGRAM} --version)
set(_text "# What built ${CPACK_PACKAGE_FILE_NAME}.zip: see docs/release.md, \"What built it, and what it holds\".\n")
string(APPEND _text "Format: 1\n"
       "Source: ${CPACK_PACKAGE_NAME}\n"
       "Version: ${CPACK_PACKAGE_VERSION}\n"
       "Commit: ${_commit}\n"
       "Source-Date-Epoch: ${CRUSTORA_RELEASE_EPOCH}\n"
       "Release-Time: ${_release_time}\n"
       "Preset: windows-x86\n"
       "CMake: ${CPACK_CRUSTORA_CMAKE_VERSION}\n"
       "Ninja: ${_ninja_version}\n")
foreach(_package IN LISTS _packages)
  _crustora_package_field(_version ${_package} Version)
  string(APPEND _text "Built-With: ${_package} ${_version}\n")
endforeach()
string(APPEND _text "Signed: ${_signed}\n")
if(_signed)
  _crustora_package_field(_version ${_signer_package} Version)
  string(APPEND _text "Signed-With: ${_signer_package} ${_version}\n")
endif()
string(APPEND _text "Program-As-Built-SHA256: ${_built_hash}\n")
file(WRITE ${_record} "${_text}")

# --- What it holds ----------------------------------------------------------

# The runtimes that may be linked into the program (Runtimes.cmake), each
# found among the files linked. A file linked in that none of them is stops
# the release: the bill of materials would miss it.

set(_components "")
set(_refs "")
foreach(_name IN LISTS _runtime_names)
  set(_files "")
  foreach(_file IN LISTS _linked_files)
    if(_file MATCHES "${_runtime_files_${_name}}")
      list(APPEND _files ${_file})
    endif()
  endforeach()
  if(_files STREQUAL "")
    continue()
  endif()
  list(REMOVE_ITEM _linked_files ${_files})
  set(_package "")
  set(_names "")
  foreach(_file IN LISTS _files)
    _crustora_owner(_owner ${_file})
    if(NOT _package STREQUAL "" AND NOT _owner STREQUAL _package)
      _crustora_refuse("${_name} comes from two packages, ${_package} and ${_owner}")
    endif()
    set(_package ${_owner})
    get_filename_component(_file_name ${_file} NAME)
    list(APPEND _names ${_file_name})
  endforeach()
  file(STRINGS /usr/share/doc/${_package}/copyright _says
       REGEX "${_runtime_says_${_name}}" LIMIT_COUNT 1)
  if(_says STREQUAL "")
    _crustora_refuse("/usr/share/doc/${_package}/copyright no longer says "
                        "\"${_runtime_says_${_name}}\": check the licence of ${_name} "
                        "in cmake/ReleaseRecord.cmake")
  endif()
  _crustora_package_field(_version ${_package} Version)
  _crustora_package_field(_arch ${_package} Architecture)
  # A Debian version in a package URL: its +, : and ~ percent-encoded.
  string(REPLACE "%" "%25" _purl_version "${_version}")
  string(REPLACE "+" "%2B" _purl_version "${_purl_version}")
  string(REPLACE ":" "%3A" _purl_version "${_purl_version}")
  string(REPLACE "~" "%7E" _purl_version "${_purl_version}")
  string(REPLACE ";" ", " _names "${_names}")
  _crustora_json(_j_name "${_name}")
  _crustora_json(_j_version "${_version}")
  _crustora_json(_j_purl "pkg:deb/debian/${_package}@${_purl_version}?arch=${_arch}")
  _crustora_json(_j_licence "${_runtime_licence_${_name}}")
  _crustora_json(_j_package "${_package}")
  _crustora_json(_j_files "${_names}")
  list(APPEND _refs "${_j_name}")
  string(APPEND _components "
    {
      \"type\": \"library\",
      \"bom-ref\": ${_j_name},
      \"name\": ${_j_name},
      \"version\": ${_j_version},
      \"scope\": \"required\",
      \"licenses\": [{\"expression\": ${_j_licence}}],
      \"purl\": ${_j_purl},
      \"properties\": [
        {\"name\": \"crustora:linkage\", \"value\": \"static\"},
        {\"name\": \"crustora:debian-package\", \"value\": ${_j_package}},
        {\"name\": \"crustora:linked-files\", \"value\": ${_j_files}}
      ]
    },")
endforeach()
if(NOT _linked_files STREQUAL "")
  string(REPLACE ";" ", " _linked_files "${_linked_files}")
  _crustora_refuse("RemoveSampleData.exe links ${_linked_files}, which no runtime in "
                      "cmake/ReleaseRecord.cmake is: its bill of materials would miss them")
endif()

# The DLLs it imports, as the program's import table names them.
_crustora_run(_headers ${CPACK_CRUSTORA_OBJDUMP} -p ${_built})
string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_headers}")
list(TRANSFORM _imports REPLACE "^DLL Name: " "")
list(REMOVE_DUPLICATES _imports)
list(SORT _imports CASE INSENSITIVE)
if(_imports STREQUAL "")
  _crustora_refuse("objdump finds no import in ${_built}")
endif()
foreach(_dll IN LISTS _imports)
  _crustora_json(_j_dll "${_dll}")
  list(APPEND _refs "${_j_dll}")
  string(APPEND _components "
    {
      \"type\": \"library\",
      \"bom-ref\": ${_j_dll},
      \"name\": ${_j_dll},
      \"scope\": \"required\",
      \"description\": \"A DLL of Windows, imported at run time; not shipped\",
      \"properties\": [{\"name\": \"crustora:linkage\", \"value\": \"dynamic\"}]
    },")
endforeach()
string(REGEX REPLACE ",$" "" _components "${_components}")
string(REPLACE ";" ", " _refs "${_refs}")

_crustora_json(_j_program "${CPACK_PACKAGE_NAME}")
_crustora_json(_j_version "${CPACK_PACKAGE_VERSION}")
_crustora_json(_j_description "${CPACK_CRUSTORA_DESCRIPTION}")
_crustora_json(_j_cmake "${CPACK_CRUSTORA_CMAKE_VERSION}")
# @SERIAL@ stands for the serial number until the rest is written: a UUID of
# the SHA-1 kind, in a namespace of Crustora's own releases, named by the
# SHA-256 of the rest of the bill. The same bill, the same number.
set(_bill "{
  \"bomFormat\": \"CycloneDX\",
  \"specVersion\": \"1.6\",
  \"serialNumber\": \"urn:uuid:@SERIAL@\",
  \"version\": 1,
  \"metadata\": {
    \"timestamp\": \"${_release_time}\",
    \"tools\": {
      \"components\": [
        {\"type\": \"application\", \"name\": \"cmake\", \"version\": ${_j_cmake},
         \"description\": \"cmake/ReleaseRecord.cmake, run by CPack\"}
      ]
    },
    \"component\": {
      \"type\": \"application\",
      \"bom-ref\": ${_j_program},
      \"name\": ${_j_program},
      \"version\": ${_j_version},
      \"description\": ${_j_description},
      \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${_shipped_hash}\"}],
      \"properties\": [
        {\"name\": \"crustora:file\", \"value\": \"RemoveSampleData.exe\"},
        {\"name\": \"crustora:signed\", \"value\": \"${_signed}\"}
      ]
    }
  },
  \"components\": [${_components}
  ],
  \"dependencies\": [
    {\"ref\": ${_j_program}, \"dependsOn\": [${_refs}]}
  ]
}
")
string(SHA256 _content "${_bill}")
string(UUID _serial NAMESPACE 5e1f0a3c-6b1d-4c2e-9a57-0c8d2f41b7e3 NAME "${_content}" TYPE SHA1)
string(REPLACE "@SERIAL@" "${_serial}" _bill "${_bill}")
file(WRITE ${_bom} "${_bill}")
