# The release: RemoveSampleData-<version>-win32.zip, made by
# `cpack --preset windows-x86` into build/release/, holding the program and
# the technician's README.txt, with SHA256SUMS beside it. Two builds of the
# same source give the same bytes: the program has no link time stamp (see
# Reproducible.cmake) and the archive's entries have fixed times, order and modes.

# The technician's notes, with Windows line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in
               ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS RemoveSampleData RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)
# Every file of the package carries one time, the commit's (SOURCE_DATE_EPOCH
# when set, as reproducible builds pass it), and one mode.
execute_process(COMMAND git log -1 --format=%ct
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE _crustora_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CRUSTORA_RELEASE_TIME $ENV{SOURCE_DATE_EPOCH})
elseif(_crustora_commit_time MATCHES "^[0-9]+$")
  set(CRUSTORA_RELEASE_TIME ${_crustora_commit_time})
else()
  set(CRUSTORA_RELEASE_TIME 946684800)  # 2000-01-01, outside a repository
endif()
install(CODE "
  foreach(file RemoveSampleData.exe README.txt)
    execute_process(COMMAND touch -d @${CRUSTORA_RELEASE_TIME}
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME RemoveSampleData)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME RemoveSampleData-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)
include(CPack)
