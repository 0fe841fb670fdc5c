# The release: RemoveSampleData-<version>-win32.zip, made by
# `cpack --preset windows-x86` into build/release/, holding the program, the
# technician's README.txt and the licence notices of the runtimes linked
# into the program (LICENSES.txt), with SHA256SUMS, the build record
# (.buildinfo) and the bill of materials (.cdx.json) beside it.
# SignRelease.cmake signs the program when the environment gives a key;
# ReleaseRecord.cmake writes the two records. Two builds of the same source
# give the same bytes, and with the same key the same signed bytes: the
# program has no link time stamp (see Reproducible.cmake), the signature
# takes the release time, and ReleaseFiles.cmake writes the archive's
# entries in name order with that time.

# The technician's notes, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in
               ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS RemoveSampleData RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)

# The licence notices: what the program links in statically asks that its
# notices go with it. Taken from the link map and the copyright files of the
# toolchain's packages each time the program is linked (ReleaseNotices.cmake).
set(CRUSTORA_NOTICES ${CMAKE_BINARY_DIR}/package/LICENSES.txt)
add_custom_command(OUTPUT ${CRUSTORA_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DCRUSTORA_MAP=${CMAKE_BINARY_DIR}/RemoveSampleData.map
          -DCRUSTORA_OUTPUT=${CRUSTORA_NOTICES} -P ${CMAKE_CURRENT_LIST_DIR}/ReleaseNotices.cmake
  DEPENDS RemoveSampleData ${CMAKE_CURRENT_LIST_DIR}/ReleaseNotices.cmake
          ${CMAKE_CURRENT_LIST_DIR}/Runtimes.cmake
  COMMENT "The licence notices of what RemoveSampleData.exe links in"
  VERBATIM)
add_custom_target(crustora_notices ALL DEPENDS ${CRUSTORA_NOTICES})
install(FILES ${CRUSTORA_NOTICES} DESTINATION .)
# For the scripts below: the commit's time is read when the package is made;
# the signature names the program as Windows shows it when asked to run it.
set(CPACK_CRUSTORA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_CRUSTORA_SIGNED_NAME "Crustora - Remove Sample Data")
# For ReleaseRecord.cmake: the build, the tools that made it, and the link map
# (which files the linker took in; it changes no byte of the program).
target_link_options(RemoveSampleData PRIVATE -Wl,-Map=${CMAKE_BINARY_DIR}/RemoveSampleData.map)
set(CPACK_CRUSTORA_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_CRUSTORA_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_CRUSTORA_RC_COMPILER ${CMAKE_RC_COMPILER})
set(CPACK_CRUSTORA_OBJDUMP ${CMAKE_OBJDUMP})
set(CPACK_CRUSTORA_MAKE_PROGRAM ${CMAKE_MAKE_PROGRAM})
set(CPACK_CRUSTORA_CMAKE_VERSION ${CMAKE_VERSION})
set(CPACK_CRUSTORA_DESCRIPTION "${PROJECT_DESCRIPTION}")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME RemoveSampleData)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME RemoveSampleData-${PROJECT_VERSION}-win32)
# The release's name and version, and the names of its records, for the
# scripts, one NAME=VALUE a line
# (scripts/lib.sh reads them with release_fact): they are written nowhere else.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/release-facts
     CONTENT "package=${CPACK_PACKAGE_FILE_NAME}.zip\nversion=${PROJECT_VERSION}\n\
build-record=${CPACK_PACKAGE_FILE_NAME}.buildinfo\nbill=${CPACK_PACKAGE_FILE_NAME}.cdx.json\n")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SignRelease.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ReleaseRecord.cmake
                             ${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)
include(CPack)
