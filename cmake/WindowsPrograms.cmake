# What every Windows program of the project is built with: the product, its
# 64-bit twin and the test suites that run under Wine.

# Each carries its own C++ and GCC runtime: it needs no DLL beside it, only
# the DLLs of Windows itself, and Wine finds nothing missing.
add_link_options(-static)
# Each function and datum in a section of its own, so that a program linked
# with --gc-sections (the utility) leaves out what nothing uses.
add_compile_options(-ffunction-sections -fdata-sections)
