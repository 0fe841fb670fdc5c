# Windows programs give the same bytes wherever and whenever they are built:
# the linker writes no time stamp into the header (0, and the header's
# checksum then stays the same too), and no path of the source folder
# reaches the program. Options of the directory rather than of the
# toolchain, so that a build folder configured before keeps to them too.
if(WIN32)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
