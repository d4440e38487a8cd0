# Third-party libraries, each as an imported target. scripts/setup.sh installs
# all of them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)

pkg_check_modules(jansson REQUIRED IMPORTED_TARGET jansson)
pkg_check_modules(libuv REQUIRED IMPORTED_TARGET libuv)
pkg_check_modules(sqlite3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(libpng REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(libjpeg REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(libraw REQUIRED IMPORTED_TARGET libraw_r)
pkg_check_modules(libcrypto REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(libcurl REQUIRED IMPORTED_TARGET libcurl)

# Debian's Python 3 with python3-onnx, python3-torch and the others that
# scripts/setup.sh installs: it makes the test models and the workload assets.
set(ORVALIS_PYTHON "/usr/bin/python3" CACHE FILEPATH
    "Debian's Python 3 with the packages scripts/setup.sh installs")

# The user's cache outside the tree (as scripts/setup.sh finds it): ONNX
# Runtime and the built workload assets live there.
if(DEFINED ENV{ORVALIS_CACHE})
  set(ORVALIS_CACHE_DIR "$ENV{ORVALIS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ORVALIS_CACHE_DIR "$ENV{XDG_CACHE_HOME}/orvalis")
else()
  set(ORVALIS_CACHE_DIR "$ENV{HOME}/.cache/orvalis")
endif()

# Anti-Grain Geometry (agg::agg) draws the workloads' prediction pictures and
# the desktop program's images. The ARM64 build takes the static library
# that scripts/setup.sh unpacks from Debian's ARM64 package into the cache,
# with the shared headers.
if(ORVALIS_TARGET_ARCH STREQUAL "arm64")
  set(ORVALIS_AGG_LIBRARY "${ORVALIS_CACHE_DIR}/agg-arm64/lib/libagg.a" CACHE FILEPATH
      "AGG's static library for ARM64")
  if(NOT EXISTS "${ORVALIS_AGG_LIBRARY}" OR NOT EXISTS "/usr/include/agg2/agg_basics.h")
    message(FATAL_ERROR "AGG for ARM64 not found (${ORVALIS_AGG_LIBRARY}); run scripts/setup.sh")
  endif()
  add_library(agg::agg STATIC IMPORTED GLOBAL)
  set_target_properties(agg::agg PROPERTIES
    IMPORTED_LOCATION "${ORVALIS_AGG_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "/usr/include/agg2")
else()
  pkg_check_modules(libagg REQUIRED IMPORTED_TARGET GLOBAL libagg)
  add_library(agg::agg ALIAS PkgConfig::libagg)
endif()

# ONNX Runtime comes from the npm packages that scripts/setup.sh unpacks into
# the user's cache, one directory per release and processor. The library is
# copied next to the programs so that bin/ is self-contained; programs find it
# through an $ORIGIN run path. ORVALIS_ORT_DIR points elsewhere on request;
# left empty it follows the release this tree names, so a build directory
# configured before a change of release takes the new one.
if(ORVALIS_TARGET_ARCH STREQUAL "arm64")
  set(_orvalis_ort "onnxruntime-1.31.1-arm64")
else()
  set(_orvalis_ort "onnxruntime-1.31.1-x64")
endif()
# Earlier trees kept the chosen directory itself in the cache.
unset(ORVALIS_ORT_ROOT CACHE)
set(ORVALIS_ORT_DIR "" CACHE PATH
    "Directory holding ONNX Runtime's lib/ and include/ (empty: the one scripts/setup.sh fills)")
if(ORVALIS_ORT_DIR)
  set(ORVALIS_ORT_ROOT "${ORVALIS_ORT_DIR}")
else()
  set(ORVALIS_ORT_ROOT "${ORVALIS_CACHE_DIR}/${_orvalis_ort}")
endif()
if(NOT EXISTS "${ORVALIS_ORT_ROOT}/lib/libonnxruntime.so.1"
   OR NOT EXISTS "${ORVALIS_ORT_ROOT}/include/onnxruntime_c_api.h")
  message(FATAL_ERROR "ONNX Runtime not found in ${ORVALIS_ORT_ROOT}; run scripts/setup.sh")
endif()
file(MAKE_DIRECTORY "${ORVALIS_BIN_DIR}")
configure_file("${ORVALIS_ORT_ROOT}/lib/libonnxruntime.so.1"
               "${ORVALIS_BIN_DIR}/libonnxruntime.so.1" COPYONLY)
add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ORVALIS_BIN_DIR}/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${ORVALIS_ORT_ROOT}/include")

# OpenVINO is optional: no registry this build installs from carries its
# runtime. When CMake finds one, the OpenVINO interpreter and device
# discovery are compiled against it (src/tarvo/CMakeLists.txt); otherwise
# the build has no OpenVINO devices.
find_package(OpenVINO QUIET COMPONENTS Runtime)
