# The release time, in seconds since 1970 UTC, for the scripts that CPack
# runs: SOURCE_DATE_EPOCH when set (as builders of reproducible releases pass
# it), else the time of the source's commit, else 2000-01-01 (outside a
# repository). Sets CRUSTORA_RELEASE_EPOCH, and SOURCE_DATE_EPOCH in the
# environment, which string(TIMESTAMP) then reads.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(CRUSTORA_RELEASE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
                  WORKING_DIRECTORY ${CPACK_CRUSTORA_SOURCE_DIR}
                  OUTPUT_VARIABLE CRUSTORA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
endif()
if(NOT CRUSTORA_RELEASE_EPOCH MATCHES "^[0-9]+$")
  set(CRUSTORA_RELEASE_EPOCH 946684800)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${CRUSTORA_RELEASE_EPOCH})
