# Warnings are errors on every compiler that builds the project. A newer
# compiler may bring warnings of its own: -DCRUSTORA_WARNINGS_AS_ERRORS=OFF
# builds with them reported but not fatal.
option(CRUSTORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" ON)
add_library(crustora_warnings INTERFACE)
target_compile_options(crustora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${CRUSTORA_WARNINGS_AS_ERRORS}>:-Werror>)
