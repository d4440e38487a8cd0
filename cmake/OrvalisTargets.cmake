# Helpers shared by the project's targets.

# Warnings for our own code (never for third-party headers).
function(orvalis_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORVALIS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ORVALIS_SANITIZE)
    # GCC's flow analysis reports false "maybe uninitialized" warnings inside
    # standard headers once the sanitizers instrument them; the optimised
    # build keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# Collects the sources of one library directory tree: every .cc file except
# tests (*_test.cc) and benchmarks (*_bench.cc).
function(orvalis_collect_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cc")
  list(FILTER _all EXCLUDE REGEX "_(test|bench)\\.cc$")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Collects the tests of one directory tree (*_test.cc).
function(orvalis_collect_tests out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*_test.cc")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# One test program from the given sources, linked with GoogleTest and the
# given libraries, its tests registered with CTest. Tests run in bin/, where
# the archives are.
function(orvalis_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  orvalis_warnings(${name})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVALIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORVALIS_BIN_DIR="${ORVALIS_BIN_DIR}")
  gtest_discover_tests(${name} WORKING_DIRECTORY "${ORVALIS_BIN_DIR}"
                       DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
