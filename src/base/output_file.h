// write_output_file: writes a whole output file so that a failure never
// passes for success and never costs the file that was there before.
//
//   int error = 0;
//   if (!base::write_output_file(path, text, &error))
//     report(path, std::generic_category().message(error));
//
// A regular file (or a name that does not exist yet) is written under a
// temporary name in the same directory, flushed to the disk and renamed
// over the old one: a full disk or a write error leaves the earlier file as
// it was. The new file keeps the old file's permission bits; a new name gets
// the usual ones (0666 less the umask). A symbolic link is followed, so the
// file it names is replaced and the link stays.
//
// Anything else that exists under the name (a device such as /dev/null or
// /dev/full, a pipe) cannot be replaced: it is written in place, and every
// write and the close are checked.

#ifndef BASE_OUTPUT_FILE_H_
#define BASE_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace base {

// True when every byte reached the file. Otherwise false with the errno
// value of the first failing step in `error` (when not null); no temporary
// file is left behind.
[[nodiscard]] bool write_output_file(const std::string& path, std::string_view bytes, int* error);

}  // namespace base

#endif  // BASE_OUTPUT_FILE_H_
