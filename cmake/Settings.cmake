# Build settings of the suite. Their values must match the suite's other
# programs; configuring fails when one lies outside what the record allows.
set(CRUSTORA_INITIAL_PASSWORD "CRUST" CACHE STRING
    "First password of a new store (1 to 16 characters)")
set(CRUSTORA_SCRAMBLE_KEY "keys.master@crustora.local" CACHE STRING
    "Key of the password-field scrambler (at least 1 character, codes below 128)")
set(CRUSTORA_PLACEHOLDER_EMAIL "store@example.com" CACHE STRING
    "E-mail address of a new store (at most 40 characters)")
mark_as_advanced(CRUSTORA_INITIAL_PASSWORD CRUSTORA_SCRAMBLE_KEY)

function(crustora_require_ascii name value)
  string(LENGTH "${value}" length)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last})
      string(SUBSTRING "${value}" ${i} 1 character)
      string(HEX "${character}" hex)
      if(NOT hex MATCHES "^[0-7][0-9a-f]$")
        message(FATAL_ERROR "${name}: every character must have a code below 128")
      endif()
    endforeach()
  endif()
endfunction()

# The values are kept out of every message: a rejected value is never echoed.
string(LENGTH "${CRUSTORA_INITIAL_PASSWORD}" _password_length)
if(_password_length LESS 1 OR _password_length GREATER 16)
  message(FATAL_ERROR "CRUSTORA_INITIAL_PASSWORD must hold 1 to 16 characters")
endif()
crustora_require_ascii(CRUSTORA_INITIAL_PASSWORD "${CRUSTORA_INITIAL_PASSWORD}")

string(LENGTH "${CRUSTORA_SCRAMBLE_KEY}" _key_length)
if(_key_length LESS 1)
  message(FATAL_ERROR "CRUSTORA_SCRAMBLE_KEY must not be empty")
endif()
crustora_require_ascii(CRUSTORA_SCRAMBLE_KEY "${CRUSTORA_SCRAMBLE_KEY}")

string(LENGTH "${CRUSTORA_PLACEHOLDER_EMAIL}" _email_length)
if(_email_length GREATER 40)
  message(FATAL_ERROR "CRUSTORA_PLACEHOLDER_EMAIL must hold at most 40 characters")
endif()
crustora_require_ascii(CRUSTORA_PLACEHOLDER_EMAIL "${CRUSTORA_PLACEHOLDER_EMAIL}")

# Quote-safe C++ literals: each character as a hexadecimal escape.
function(crustora_cxx_literal out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()
crustora_cxx_literal(CRUSTORA_INITIAL_PASSWORD_LITERAL "${CRUSTORA_INITIAL_PASSWORD}")
crustora_cxx_literal(CRUSTORA_SCRAMBLE_KEY_LITERAL "${CRUSTORA_SCRAMBLE_KEY}")
crustora_cxx_literal(CRUSTORA_PLACEHOLDER_EMAIL_LITERAL "${CRUSTORA_PLACEHOLDER_EMAIL}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings.h.in
               ${CMAKE_BINARY_DIR}/generated/crustora/settings.h @ONLY)
