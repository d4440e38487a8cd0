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

# The console program, named after its processor.
if(ORVALIS_TARGET_ARCH STREQUAL "arm64")
  set(ORVALIS_CONSOLE_PROGRAM tarvo_aarch64)
else()
  set(ORVALIS_CONSOLE_PROGRAM tarvo_x86_64)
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

# The AVX2 twin of library `library` (the static library `library`_avx2)
# when there is one, else `library` itself.
function(_orvalis_avx2_twin out library)
  set(_result "${library}")
  if(TARGET "${library}_avx2")
    get_target_property(_type "${library}_avx2" TYPE)
    if(_type STREQUAL "STATIC_LIBRARY")
      set(_result "${library}_avx2")
    endif()
  endif()
  set(${out} "${_result}" PARENT_SCOPE)
endfunction()

# A second static library from the sources of `original`, built with
# ORVALIS_AVX2_OPTIONS and linked as the original is, except that each
# project library L on its link list that has an AVX2 twin, the static
# library L_avx2, gives way to that twin. Call it once the original's link
# list is complete.
function(orvalis_avx2_library name original)
  get_target_property(_sources ${original} SOURCES)
  add_library(${name} STATIC ${_sources})
  orvalis_warnings(${name})
  target_compile_options(${name} PRIVATE ${ORVALIS_AVX2_OPTIONS})
  foreach(_property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_values ${original} ${_property})
    if(NOT _values)
      continue()
    endif()
    set(_twins "")
    foreach(_value IN LISTS _values)
      # A static library's private libraries stand as $<LINK_ONLY:L>.
      if(_value MATCHES "^\\$<LINK_ONLY:(.+)>$")
        _orvalis_avx2_twin(_twin "${CMAKE_MATCH_1}")
        set(_value "$<LINK_ONLY:${_twin}>")
      else()
        _orvalis_avx2_twin(_value "${_value}")
      endif()
      list(APPEND _twins "${_value}")
    endforeach()
    set_property(TARGET ${name} APPEND PROPERTY ${_property} "${_twins}")
  endforeach()
endfunction()
