// The platform's directories by kind:
//
//   kind  directory                           source
//   1     the program's directory             dirname of kind 6
//   2     as kind 1
//   3     the user's profile directory        $HOME, else the password database
//   4     as kind 1
//   5     the temporary directory             $TMPDIR, else "/tmp/" (ends with '/')
//   6     the full path of the program file   /proc/self/exe
//   other an empty text
//
// An override set for a kind replaces everything else for it, including the
// fallbacks of the kinds that lean on it: an override of kind 6 moves kinds
// 1, 2 and 4; an override of kind 1 moves kinds 2 and 4.
//
// Overrides are meant to be set before a second thread asks for a directory;
// the table has no lock. Reads alone may come from any thread.

#ifndef BASE_PLATFORM_DIRECTORY_H_
#define BASE_PLATFORM_DIRECTORY_H_

#include <string>

namespace base {

inline constexpr int kProgramDirectory = 1;
inline constexpr int kProfileDirectory = 3;
inline constexpr int kDataDirectory = 4;
inline constexpr int kTemporaryDirectory = 5;
inline constexpr int kProgramFile = 6;

// The directory of a kind (see the table); never fails: an unknown kind or
// a failed query gives an empty text.
std::string platform_directory(int kind);

// Stores or replaces the override of a kind.
void set_platform_directory(int kind, const std::string& path);

// The platform's own answer for kinds 3, 5 and 6: true with `path` replaced
// (by an empty text when the query failed). False, with `path` untouched,
// for every other kind.
[[nodiscard]] bool query_platform_directory(int kind, std::string& path);

}  // namespace base

#endif  // BASE_PLATFORM_DIRECTORY_H_
