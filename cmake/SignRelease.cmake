# Run by CPack once it has laid out the package's files, before it packs
# them: signs RemoveSampleData.exe there with an Authenticode signature
# (osslsigncode), when whoever makes the release gives a key:
#   CRUSTORA_SIGN_PKCS12         the PKCS#12 file that holds the code-signing
#                                key and its certificate chain
#   CRUSTORA_SIGN_PASSWORD_FILE  a file that holds the PKCS#12 file's
#                                password alone (line ends after it are
#                                ignored)
# Both name files by their absolute paths. They are read from the environment
# each time a package is made: CMake neither caches them nor writes them
# anywhere. The password is never read here: osslsigncode reads it from its
# file (-readpass), so that it is on no command line, where other users of
# the machine could see it, and in no message.
#
# The signing time is the release time (ReleaseTime.cmake), so that the same
# key gives the same signed file; the signature adds no time stamp of a
# time-stamp authority, which would differ on every run. Removing the
# signature gives back the program as built, which anyone can make from the
# source: checked here before the package is made.
#
# With neither variable set the package is made unsigned, and says so; with
# one of them alone, or anything that keeps the program from being signed,
# no package is made.
set(_program ${CPACK_TEMPORARY_DIRECTORY}/RemoveSampleData.exe)
set(_pkcs12 "$ENV{CRUSTORA_SIGN_PKCS12}")
set(_password_file "$ENV{CRUSTORA_SIGN_PASSWORD_FILE}")

if(_pkcs12 STREQUAL "" AND _password_file STREQUAL "")
  message(STATUS "RemoveSampleData.exe is NOT signed: CRUSTORA_SIGN_PKCS12 and "
                 "CRUSTORA_SIGN_PASSWORD_FILE are not set (an unsigned release)")
  return()
endif()
foreach(_variable IN ITEMS CRUSTORA_SIGN_PKCS12 CRUSTORA_SIGN_PASSWORD_FILE)
  set(_file "$ENV{${_variable}}")
  if(_file STREQUAL "")
    message(FATAL_ERROR "Signing needs both CRUSTORA_SIGN_PKCS12 (the key) and "
                        "CRUSTORA_SIGN_PASSWORD_FILE (the file of its password): "
                        "${_variable} is not set")
  endif()
  if(NOT IS_ABSOLUTE "${_file}")
    message(FATAL_ERROR "${_variable} must name its file by an absolute path, not ${_file}")
  endif()
  if(NOT EXISTS "${_file}" OR IS_DIRECTORY "${_file}")
    message(FATAL_ERROR "${_variable} names no file: ${_file}")
  endif()
endforeach()

find_program(_osslsigncode osslsigncode)
if(NOT _osslsigncode)
  message(FATAL_ERROR "Signing needs osslsigncode (Debian package osslsigncode)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake)
string(TIMESTAMP _signing_time "%Y-%m-%d %H:%M:%S UTC" UTC)

# osslsigncode's messages name files and OpenSSL's errors, never the password.
file(REMOVE ${_program}.signed ${_program}.unsigned)
execute_process(
  COMMAND ${_osslsigncode} sign -pkcs12 ${_pkcs12} -readpass ${_password_file}
          -h sha256 -n "${CPACK_CRUSTORA_SIGNED_NAME}" -time ${CRUSTORA_RELEASE_EPOCH}
          -in ${_program} -out ${_program}.signed
  RESULT_VARIABLE _status
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _status EQUAL 0)
  file(REMOVE ${_program}.signed)
  message(FATAL_ERROR "osslsigncode could not sign RemoveSampleData.exe with the key in "
                      "${_pkcs12} (exit status ${_status}):\n${_output}")
endif()

execute_process(
  COMMAND ${_osslsigncode} remove-signature -in ${_program}.signed -out ${_program}.unsigned
  RESULT_VARIABLE _status
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _status EQUAL 0)
  file(REMOVE ${_program}.signed ${_program}.unsigned)
  message(FATAL_ERROR "osslsigncode could not remove the signature it made "
                      "(exit status ${_status}):\n${_output}")
endif()
file(SHA256 ${_program} _built)
file(SHA256 ${_program}.unsigned _recovered)
file(REMOVE ${_program}.unsigned)
if(NOT _built STREQUAL _recovered)
  file(REMOVE ${_program}.signed)
  message(FATAL_ERROR "The signed RemoveSampleData.exe without its signature is not the "
                      "program as built: nobody could check it against the source")
endif()

# The mode that install() gave the program, as in an unsigned package.
file(CHMOD ${_program}.signed PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME ${_program}.signed ${_program})
message(STATUS "RemoveSampleData.exe is signed with the key in ${_pkcs12}, "
               "signing time ${_signing_time}")
