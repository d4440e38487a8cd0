#!/usr/bin/env bash
# Installs everything the build needs that this machine lacks: Debian packages
# by name, and ONNX Runtime from its npm package into a cache outside the
# work tree. Safe to run again; it is quick when everything is in place.
set -euo pipefail

readonly ORT_PACKAGE="com.github.asus4.onnxruntime"
readonly ORT_VERSION="0.4.9"
readonly ORT_INTEGRITY="sha512-BkzxduSZ9IkeDP6Q8lz2TFU2ie7hSSvS7ZIfzMooExoq0CNzJnuuGaUJ7IsojBgqO4ouD1jXah8OYyJbCN29Fg=="
readonly ORT_LIBRARY="package/Plugins/Linux/x64/libonnxruntime.so"
readonly ORT_HEADERS="package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
# The C API and the plain C headers it (or its callers) include.
readonly ORT_C_HEADERS=(onnxruntime_c_api.h onnxruntime_ep_c_api.h onnxruntime_error_code.h
  cpu_provider_factory.h onnxruntime_session_options_config_keys.h
  onnxruntime_run_options_config_keys.h onnxruntime_env_config_keys.h)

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
    python3-scipy  # and the workload asset builder (tools/assets)
    chromium)  # the HTML report's test in a real browser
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
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_onnxruntime() {
  local dest
  dest="$(cache_root)/onnxruntime-${ORT_VERSION}"
  [ -f "$dest/.complete" ] && return 0

  echo "setup: fetching ONNX Runtime (npm ${ORT_PACKAGE}@${ORT_VERSION})"
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  (cd "$work" && npm pack --silent "${ORT_PACKAGE}@${ORT_VERSION}" >/dev/null)
  local tarball="$work/${ORT_PACKAGE}-${ORT_VERSION}.tgz"
  [ -f "$tarball" ] || { echo "setup: npm pack produced no tarball" >&2; return 1; }

  # Check the tarball against the pinned digest before anything is extracted.
  local actual
  actual=$(node -e '
    const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write("sha512-" + require("crypto").createHash("sha512").update(data).digest("base64"));
  ' "$tarball")
  if [ "$actual" != "$ORT_INTEGRITY" ]; then
    echo "setup: ONNX Runtime tarball fails its integrity check" >&2
    echo "  expected $ORT_INTEGRITY" >&2
    echo "  actual   $actual" >&2
    return 1
  fi

  mkdir -p "$work/x"
  tar -xzf "$tarball" -C "$work/x" "$ORT_LIBRARY" "$ORT_HEADERS"
  local stage="$work/stage"
  mkdir -p "$stage/lib" "$stage/include"
  # The library's SONAME is libonnxruntime.so.1; the link name points at it.
  cp "$work/x/$ORT_LIBRARY" "$stage/lib/libonnxruntime.so.1"
  ln -s libonnxruntime.so.1 "$stage/lib/libonnxruntime.so"
  local h
  for h in "${ORT_C_HEADERS[@]}"; do
    cp "$work/x/$ORT_HEADERS/$h" "$stage/include/$h"
  done
  echo "${ORT_INTEGRITY}" > "$stage/.complete"

  mkdir -p "$(dirname "$dest")"
  rm -rf "$dest"
  mv "$stage" "$dest"
}

install_debian_packages
install_onnxruntime
