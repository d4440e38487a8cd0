// Random bytes, UUID texts and the time text of a result document.
//
// random_bytes draws from one process-wide Mersenne Twister; generate_uuid
// takes its bytes from the kernel (getrandom) and falls back to that
// generator only when the kernel cannot answer. Neither is meant for keys or
// secrets: a UUID only has to be unique.

#ifndef BASE_RANDOM_H_
#define BASE_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace base {

// Fills `length` bytes of `buffer` with the generator's next length / 4
// outputs, each stored as a little-endian 32-bit word. The length must be a
// multiple of 4; any other length stops the process.
void random_bytes(void* buffer, unsigned length);

// A new random (version 4) UUID as 32 lower-case hexadecimal digits without
// dashes, in the byte order of its usual text form.
std::string generate_uuid();

// The current time as "%Y-%m-%d %H:%M:%S %z" with the date and time in UTC,
// so the offset always reads "+0000". Empty when formatting fails.
std::string current_time_string();

namespace internal {

// The operating system's random source: fills `length` bytes of `buffer` and
// says whether it could.
using SystemRandomSource = bool (*)(void* buffer, size_t length);

// Makes generate_uuid ask `source` in place of the kernel; null restores the
// kernel. For tests of both branches.
void set_system_random_source_for_testing(SystemRandomSource source);

// random_bytes over a given generator.
void fill_random_words(std::mt19937& engine, void* buffer, unsigned length);

}  // namespace internal
}  // namespace base

#endif  // BASE_RANDOM_H_
