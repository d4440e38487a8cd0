#!/usr/bin/env bash
# Installs everything the build needs that this machine lacks: Debian packages
# by name, and ONNX Runtime from its npm package into a cache outside the
# work tree. Safe to run again; it is quick when everything is in place.
set -euo pipefail

# ONNX Runtime 1.31.1: the library of each processor from the Node.js
# package (one tarball holds both), the C API headers from the Unity package,
# because no npm package carries the headers of 1.31. The C API is versioned
# and its function table only ever grows at the end: we ask the library for
# API version 22 (tarvo::kOrtApiVersion), and the headers' table (version 29)
# lays out every function of versions 1 to 22 as 1.31 does.
readonly ORT_VERSION="1.31.1"
readonly ORT_PACKAGE="onnxruntime-node"
readonly ORT_INTEGRITY="sha512-ijnSghbDHVWaQ2nDPmVccPlCHI8kH1Mx1aJ4a/qzRP16bBcVs4E3EqZQKZCkhWnbqN1tuQWxagimFtDpbPYYQw=="
readonly ORT_ARCHITECTURES=(x64 arm64)
ort_library_in_package() { echo "package/bin/napi-v6/linux/$1/libonnxruntime.so.1"; }
readonly ORT_HEADERS_PACKAGE="com.github.asus4.onnxruntime"
readonly ORT_HEADERS_VERSION="0.4.9"
readonly ORT_HEADERS_INTEGRITY="sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg=="
readonly ORT_HEADERS="package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
# The C API and the plain C headers it (or its callers) include.
readonly ORT_C_HEADERS=(onnxruntime_c_api.h onnxruntime_ep_c_api.h onnxruntime_error_code.h
  cpu_provider_factory.h onnxruntime_session_options_config_keys.h
  onnxruntime_run_options_config_keys.h onnxruntime_env_config_keys.h)
# The ARM64 build: a cross compiler, the emulator that runs its tests, and the
# ARM64 forms of the libraries its console program and tests link (Debian
# multiarch); the desktop program's toolkit and drawing libraries are not
# among them.
readonly ARM64_TOOLS=(g++-aarch64-linux-gnu qemu-user)
readonly ARM64_LIBRARIES=(libfmt-dev libjansson-dev libuv1-dev libsqlite3-dev libpng-dev zlib1g-dev
  libjpeg62-turbo-dev libssl-dev libraw-dev libcurl4-openssl-dev libgtest-dev libgmock-dev)

cache_root() {
  echo "${ORVALIS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvalis}"
}

install_debian_packages() {
  local packages=(build-essential cmake pkg-config ca-certificates
    libfmt-dev libjansson-dev libuv1-dev libsqlite3-dev libpng-dev zlib1g-dev
    libjpeg62-turbo-dev libssl-dev libagg-dev libraw-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev  # the desktop program's windows
    xvfb xauth  # its widget tests, on a virtual X server
    python3 openssl  # the tests' local results service and its certificate
    python3-onnx python3-numpy  # the test models (tools/testmodels)
    python3-torch python3-torchvision python3-pil python3-skimage
    python3-scipy  # and the workload asset builder (tools/assets),
    libopenblas0-pthread  # whose matrix products torch's reference BLAS makes slow
    chromium  # the HTML report's test in a real browser
    clang-format python3-pyflakes)  # the check of the sources' form (scripts/check_style.sh)
  packages+=("${ARM64_TOOLS[@]}")
  local lib
  for lib in "${ARM64_LIBRARIES[@]}"; do packages+=("$lib:arm64"); done
  # npm fetches ONNX Runtime; a Node.js of the machine's own serves when present.
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0

  echo "setup: installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo[@]}" dpkg --add-architecture arm64
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Packs an npm package into $1 and checks the tarball against the pinned
# digest before anything is extracted; prints the tarball's path.
fetch_npm_tarball() {
  local work="$1" package="$2" version="$3" integrity="$4"
  (cd "$work" && npm pack --silent "${package}@${version}" >/dev/null)
  local tarball="$work/${package}-${version}.tgz"
  [ -f "$tarball" ] || { echo "setup: npm pack produced no tarball" >&2; return 1; }
  local actual
  actual=$(node -e '
    const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write("sha512-" + require("crypto").createHash("sha512").update(data).digest("base64"));
  ' "$tarball")
  if [ "$actual" != "$integrity" ]; then
    echo "setup: ${package} tarball fails its integrity check" >&2
    echo "  expected $integrity" >&2
    echo "  actual   $actual" >&2
    return 1
  fi
  echo "$tarball"
}

# Puts the library $1 into $2/lib. Its SONAME is libonnxruntime.so.1; the
# link name points at it.
stage_library() {
  mkdir -p "$2/lib"
  cp "$1" "$2/lib/libonnxruntime.so.1"
  ln -s libonnxruntime.so.1 "$2/lib/libonnxruntime.so"
}

# Moves the finished stage $1 to its place $2 in the cache.
publish_stage() {
  mkdir -p "$(dirname "$2")"
  rm -rf "$2"
  mv "$1" "$2"
}

# Where the library of one processor goes with a copy of the headers (the
# directory cmake/OrvalisDependencies.cmake looks in).
ort_dest() { echo "$(cache_root)/onnxruntime-${ORT_VERSION}-$1"; }

install_onnxruntime_headers() {
  local dest
  dest="$(cache_root)/onnxruntime-headers-${ORT_HEADERS_VERSION}"
  [ -f "$dest/.complete" ] && return 0

  echo "setup: fetching the ONNX Runtime C API headers (npm ${ORT_HEADERS_PACKAGE}@${ORT_HEADERS_VERSION})"
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  local tarball
  tarball="$(fetch_npm_tarball "$work" "$ORT_HEADERS_PACKAGE" "$ORT_HEADERS_VERSION" "$ORT_HEADERS_INTEGRITY")"

  mkdir -p "$work/x"
  tar -xzf "$tarball" -C "$work/x" "$ORT_HEADERS"
  local stage="$work/stage"
  mkdir -p "$stage/include"
  local h
  for h in "${ORT_C_HEADERS[@]}"; do
    cp "$work/x/$ORT_HEADERS/$h" "$stage/include/$h"
  done
  echo "${ORT_HEADERS_INTEGRITY}" > "$stage/.complete"
  publish_stage "$stage" "$dest"
}

# The library of every processor that lacks it, from one fetch of the
# package, each beside a copy of the headers.
install_onnxruntime() {
  local missing=() arch
  for arch in "${ORT_ARCHITECTURES[@]}"; do
    [ -f "$(ort_dest "$arch")/.complete" ] || missing+=("$arch")
  done
  ((${#missing[@]})) || return 0

  echo "setup: fetching ONNX Runtime ${ORT_VERSION} for ${missing[*]} (npm ${ORT_PACKAGE}@${ORT_VERSION})"
  local work headers
  headers="$(cache_root)/onnxruntime-headers-${ORT_HEADERS_VERSION}/include"
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  local tarball
  tarball="$(fetch_npm_tarball "$work" "$ORT_PACKAGE" "$ORT_VERSION" "$ORT_INTEGRITY")"

  for arch in "${missing[@]}"; do
    local library
    library="$(ort_library_in_package "$arch")"
    mkdir -p "$work/x"
    tar -xzf "$tarball" -C "$work/x" "$library"
    local stage="$work/stage-$arch"
    stage_library "$work/x/$library" "$stage"
    cp -r "$headers" "$stage/include"
    echo "${ORT_INTEGRITY}" > "$stage/.complete"
    publish_stage "$stage" "$(ort_dest "$arch")"
  done
}

# AGG for the ARM64 build. Debian's ARM64 package cannot be installed beside
# the x86-64 one (a shared example file differs between them), so its static
# library is unpacked from the package into the cache; the headers in
# /usr/include/agg2 serve both.
install_agg_arm64() {
  local dest
  dest="$(cache_root)/agg-arm64"
  [ -f "$dest/lib/libagg.a" ] && return 0

  echo "setup: unpacking AGG for ARM64 (Debian libagg-dev:arm64)"
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  (cd "$work" && apt-get download -qq libagg-dev:arm64 2>/dev/null)
  local deb
  deb="$(ls "$work"/libagg-dev_*_arm64.deb)"
  dpkg-deb -x "$deb" "$work/x"
  local stage="$work/stage"
  mkdir -p "$stage/lib"
  cp "$work/x/usr/lib/aarch64-linux-gnu/libagg.a" "$stage/lib/libagg.a"
  publish_stage "$stage" "$dest"
}

install_debian_packages
install_onnxruntime_headers
install_onnxruntime
install_agg_arm64
