# GoogleTest, found as a package: for the host build Debian's libgtest-dev,
# for a cross build one installed for the target (in CMAKE_FIND_ROOT_PATH).
# Debian packages no GoogleTest for MinGW, so a cross build without one
# builds it from its sources, which the googletest package ships
# (CRUSTORA_GTEST_SOURCE_DIR).
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG QUIET)
else()
  find_package(GTest REQUIRED)
endif()
if(NOT GTest_FOUND)
  set(CRUSTORA_GTEST_SOURCE_DIR /usr/src/googletest
      CACHE PATH "GoogleTest's sources, for a cross build with no GoogleTest installed")
  if(NOT EXISTS ${CRUSTORA_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest for this target and no sources at "
                        "CRUSTORA_GTEST_SOURCE_DIR (${CRUSTORA_GTEST_SOURCE_DIR}): "
                        "install the googletest package or point the variable at them")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # GoogleTest's own build defines the GTest:: names used by the suites.
  add_subdirectory(${CRUSTORA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
