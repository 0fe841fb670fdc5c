# Run by CPack once it has made the package, before it moves it to the
# package folder:
# - The archive keeps, for each entry, an extended time field with the
#   file's modification, access and change times. The first two are the
#   release time (Package.cmake), but the change time is the moment the build
#   made the file, which no one can set: all three become the modification
#   time, so that two builds give the same bytes.
# - SHA256SUMS beside the package, one line for each package in the form
#   `sha256sum -c` reads.
set(_sums "")
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  # The field: "UT", its length 13, flags 7 (all three times), then the
  # three times of four bytes each.
  execute_process(
    COMMAND perl -0777 -pi -e "s/UT\\x0d\\x00\\x07(.{4}).{8}/UT\\x0d\\x00\\x07\$1\$1\$1/gs" ${_package}
    COMMAND_ERROR_IS_FATAL ANY)
  file(SHA256 ${_package} _hash)
  get_filename_component(_name ${_package} NAME)
  string(APPEND _sums "${_hash}  ${_name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${_sums}")
