# Cross-building for Linux on ARM64 with Debian's cross compiler, against the
# ARM64 libraries that Debian multiarch installs under
# /usr/lib/aarch64-linux-gnu. Test programs run under qemu-aarch64.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers are shared between the architectures (/usr/include); libraries and
# pkg-config files are the ARM64 ones only.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The emulator runs the test programs (test discovery and CTest) and the
# console program. The ARM64 C library of multiarch provides the dynamic
# loader. Its processor is "max" (every extension qemu knows) unless
# ORVALIS_QEMU_CPU names another.
#
# qemu-user (7.2) hands the emulated program the host's own /proc/cpuinfo,
# which lists x86 processors. ONNX Runtime's ARM64 library reads it when it
# loads, together with the cache directories of /sys/devices/system/cpu, and
# crashes on an x86 list where the host has those directories. So the
# emulator runs with -L qemu-aarch64-root: qemu looks every absolute path the
# program opens up in that directory first and falls back to the real one,
# and the directory holds only proc/cpuinfo, one ARM Neoverse-N1 processor.
# This needs no privileges and leaves /sys as it is (the cache directories
# are harmless beside an ARM64 processor list). The one visible side effect:
# listing "/" or "/proc" itself shows the directory's entries, not the host's.
# The dynamic loader and every other file come from the real root, since the
# directory has none of them. ORVALIS_QEMU_AARCH64_COMMAND is the emulator
# without its processor, for tests that choose another.
find_program(ORVALIS_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(ORVALIS_QEMU_CPU "max" CACHE STRING "The processor qemu-aarch64 emulates for the tests")
set(ORVALIS_QEMU_AARCH64_COMMAND "${ORVALIS_QEMU_AARCH64};-L;${CMAKE_CURRENT_LIST_DIR}/qemu-aarch64-root")
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVALIS_QEMU_AARCH64_COMMAND};-cpu;${ORVALIS_QEMU_CPU}")
