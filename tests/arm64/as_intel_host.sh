#!/usr/bin/env bash
# Runs a command as on an x86-64 Intel host whose processor files crashed
# ONNX Runtime's ARM64 library under qemu: in a private mount namespace, that
# host's /proc/cpuinfo (cpuinfo-x86-intel-xeon.txt: eight GenuineIntel
# processors) is bound over /proc/cpuinfo, and a tmpfs over
# /sys/devices/system/cpu holds its processor tree: eight processors in one
# package, each with its cache directories (L1 data and instruction, L2, and
# the L3 that all share). Nothing is written outside the namespace, and
# nothing of it outlives the command.
#
#   tests/arm64/as_intel_host.sh COMMAND [ARG...]
#
# The exit status is the command's (128 + N when signal N ends it). Root
# makes the namespace; another user needs user namespaces, and the command
# then runs as root of its own user namespace. Where no namespace can be
# made, the script says what is needed and exits 77 (CTest: skipped).
# shellcheck disable=SC2317  # functions that run inside the namespace
set -euo pipefail

readonly kSkipped=77
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly cpuinfo="$here/cpuinfo-x86-intel-xeon.txt"

# The two functions below run inside the namespace, handed over as text.

# Writes $2 (and a newline) to the file $1.
put() { printf '%s\n' "$2" >"$1"; }

# Writes the Intel host's processor tree into the directory $1.
write_cpu_tree() {
  local root="$1" n entry dir kib dirs=()
  local -a cache
  # Each processor's cache directories: index, level, type, size,
  # associativity and the processors that share it ("self": this one alone).
  local -r caches=(
    "0 1 Data 48K 12 self"
    "1 1 Instruction 32K 8 self"
    "2 2 Unified 2048K 16 self"
    "3 3 Unified 307200K 15 0-7"
  )
  for n in 0 1 2 3 4 5 6 7; do
    dirs+=("$root/cpu$n/topology" "$root/cpu$n/cache/index"{0,1,2,3})
  done
  mkdir -p "${dirs[@]}"
  put "$root/kernel_max" 8191
  put "$root/possible" 0-7
  put "$root/present" 0-7
  put "$root/online" 0-7
  put "$root/offline" ""
  for n in 0 1 2 3 4 5 6 7; do
    dir="$root/cpu$n/topology"
    put "$dir/physical_package_id" 0
    put "$dir/die_id" 0
    put "$dir/core_id" "$n"
    put "$dir/thread_siblings_list" "$n"
    put "$dir/core_cpus_list" "$n"
    put "$dir/cluster_cpus_list" "$n"
    put "$dir/core_siblings_list" 0-7
    put "$dir/package_cpus_list" 0-7
    for entry in "${caches[@]}"; do
      IFS=' ' read -r -a cache <<<"$entry"
      dir="$root/cpu$n/cache/index${cache[0]}"
      kib="${cache[3]%K}"
      put "$dir/level" "${cache[1]}"
      put "$dir/type" "${cache[2]}"
      put "$dir/size" "${cache[3]}"
      put "$dir/coherency_line_size" 64
      put "$dir/ways_of_associativity" "${cache[4]}"
      put "$dir/number_of_sets" "$((kib * 1024 / 64 / cache[4]))"
      if [ "${cache[5]}" = self ]; then put "$dir/shared_cpu_list" "$n"; else put "$dir/shared_cpu_list" "${cache[5]}"; fi
    done
  done
}

# What runs inside the new namespace, in a bash of its own: the mounts, then
# the command. $1 is the Intel host's /proc/cpuinfo, the rest the command.
in_namespace="$(declare -f put write_cpu_tree)
set -euo pipefail
mount --bind \"\$1\" /proc/cpuinfo
mount -t tmpfs -o mode=0755 intel-host-cpus /sys/devices/system/cpu
write_cpu_tree /sys/devices/system/cpu
shift
exec \"\$@\""
readonly in_namespace

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
if [ ! -r "$cpuinfo" ]; then
  echo "as_intel_host: cannot read $cpuinfo" >&2
  exit 1
fi

# Root: a mount namespace. Others: a user namespace that maps them to its
# root, with a mount namespace of its own. Each is tried with the mounts in
# place before the command runs in it.
namespaces=(
  "unshare --mount --propagation private"
  "unshare --user --map-root-user --mount --propagation private"
)
reasons=""
for namespace in "${namespaces[@]}"; do
  read -r -a unshare <<<"$namespace"
  if reason="$("${unshare[@]}" bash -c "$in_namespace" as_intel_host "$cpuinfo" true 2>&1)"; then
    exec "${unshare[@]}" bash -c "$in_namespace" as_intel_host "$cpuinfo" "$@"
  fi
  reasons+="  ${namespace}: ${reason:-failed}"$'\n'
done
echo "as_intel_host: skipped: binding the Intel host's processor files needs a private mount namespace:" \
  "run as root, or as a user who may create user namespaces (user.max_user_namespaces above 0;" \
  "on Debian also kernel.unprivileged_userns_clone=1)." >&2
printf '%s' "$reasons" >&2
exit "$kSkipped"
