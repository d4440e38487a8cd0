# Helpers shared by the project's targets.

# The processor the build is for: x86_64, or arm64 (cross-built with
# cmake/toolchains/aarch64-linux-gnu.cmake). Where the two differ, a file
# holds the code for one processor only and says which in its name:
# foo_x86_64.cc or foo_arm64.cc (tests: foo_x86_64_test.cc, foo_arm64_test.cc)
# behind one header foo.h. The collectors below keep the target processor's
# files and drop the other's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(ORVALIS_TARGET_ARCH arm64)
  set(_orvalis_other_arch x86_64)
else()
  set(ORVALIS_TARGET_ARCH x86_64)
  set(_orvalis_other_arch arm64)
endif()

# Drops from the list `var` the files of the other processor.
macro(orvalis_filter_arch var)
  list(FILTER ${var} EXCLUDE REGEX "_${_orvalis_other_arch}(_test)?\\.cc$")
endmacro()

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
  orvalis_filter_arch(_all)
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Collects the tests of one directory tree (*_test.cc).
function(orvalis_collect_tests out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*_test.cc")
  orvalis_filter_arch(_all)
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# One test program from the given sources, linked with GoogleTest and the
# given libraries, its tests registered with CTest. Tests run in bin/, where
# the archives are. A cross build (tests run under an emulator) builds and
# runs only the programs marked CROSS; the others stay defined but are built
# only on request and not registered. ENVIRONMENT is one NAME=VALUE for
# every test.
function(orvalis_test_program name)
  cmake_parse_arguments(T "CROSS" "ENVIRONMENT" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  set(_registered TRUE)
  if(CMAKE_CROSSCOMPILING AND NOT T_CROSS)
    set(_registered FALSE)
  endif()
  if(_registered)
    add_executable(${name} ${T_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  endif()
  orvalis_warnings(${name})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVALIS_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORVALIS_BIN_DIR="${ORVALIS_BIN_DIR}")
  if(_registered)
    gtest_discover_tests(${name} WORKING_DIRECTORY "${ORVALIS_BIN_DIR}"
                         DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()

# The compile options of the AVX2 build of the programs.
set(ORVALIS_AVX2_OPTIONS -mavx2 -mfma)

# A second static library from the sources of `original`, built with
# ORVALIS_AVX2_OPTIONS, linked like it but to the given libraries in place of
# the original's own project libraries.
function(orvalis_avx2_library name original)
  cmake_parse_arguments(A "" "" "LIBRARIES" ${ARGN})
  get_target_property(_sources ${original} SOURCES)
  add_library(${name} STATIC ${_sources})
  orvalis_warnings(${name})
  target_compile_options(${name} PRIVATE ${ORVALIS_AVX2_OPTIONS})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${A_LIBRARIES})
endfunction()
