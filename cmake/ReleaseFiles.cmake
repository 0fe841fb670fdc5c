# Run by CPack once it has made the package, before it moves it to the
# package folder:
# - The package is written again from the same files, so that two builds give
#   the same bytes: the entries in name order (CPack takes them in the order
#   the file system lists them), each with the release time (ReleaseTime.cmake)
#   as its modification time, its time fields in UTC whatever the machine's
#   zone. Each entry's extended time field also holds the file's access and
#   change times, which no build can fix: both become the modification time.
# - SHA256SUMS beside the package, in the form `sha256sum -c` reads: a line
#   for the package, then one for each file it holds, under its name in the
#   package, as shipped (the program signed when SignRelease.cmake signed it),
#   then the build record and the bill of materials that ReleaseRecord.cmake
#   wrote beside it.
# A release goes with its records: when ReleaseRecord.cmake could not write
# them (it said why), CPack is left no package.
foreach(_record IN ITEMS buildinfo cdx.json)
  if(NOT EXISTS ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${_record})
    file(REMOVE ${CPACK_PACKAGE_FILES})
    message(FATAL_ERROR "No ${CPACK_PACKAGE_FILE_NAME}.${_record}: no package is made")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake)
string(TIMESTAMP _release_time "%Y-%m-%d %H:%M:%S UTC" UTC)

set(_sums "")
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  file(GLOB _entries RELATIVE ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
  list(SORT _entries)
  file(REMOVE ${_package})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${CMAKE_COMMAND} -E tar cf ${_package} --format=zip
            "--mtime=${_release_time}" -- ${_entries}
    WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
    COMMAND_ERROR_IS_FATAL ANY)
  # The extended time field: "UT", its length 13, flags 7 (all three times),
  # then the modification, access and change times of four bytes each.
  execute_process(
    COMMAND perl -0777 -pi -e "s/UT\\x0d\\x00\\x07(.{4}).{8}/UT\\x0d\\x00\\x07\$1\$1\$1/gs" ${_package}
    COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${_package} _hash)
  get_filename_component(_name ${_package} NAME)
  string(APPEND _sums "${_hash}  ${_name}\n")
  foreach(_entry IN LISTS _entries)
    file(SHA256 ${CPACK_TEMPORARY_DIRECTORY}/${_entry} _hash)
    string(APPEND _sums "${_hash}  ${_entry}\n")
  endforeach()
endforeach()
foreach(_record IN ITEMS buildinfo cdx.json)
  set(_file ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.${_record})
  file(SHA256 ${_file} _hash)
  string(APPEND _sums "${_hash}  ${CPACK_PACKAGE_FILE_NAME}.${_record}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${_sums}")
