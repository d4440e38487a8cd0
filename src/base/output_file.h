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
//
// A process ended by SIGINT or SIGTERM while it writes leaves no temporary
// file behind: the temporary file is held by a RemoveOnSignal for as long
// as it exists under its name. (SIGKILL and a power cut can still leave
// one, named "." + the file's name + "." + 12 hex digits + ".tmp"; the
// file itself is never touched before the rename.)

#ifndef BASE_OUTPUT_FILE_H_
#define BASE_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace base {

// True when every byte reached the file. Otherwise false with the errno
// value of the first failing step in `error` (when not null); no temporary
// file is left behind.
[[nodiscard]] bool write_output_file(const std::string& path, std::string_view bytes, int* error);

// While one exists, the file at its path is removed should SIGINT or SIGTERM
// end the process; the process then ends of that signal as it would have
// without. The handler for both signals is installed when the first one is
// made, and only over the default disposition: a program that handles or
// ignores them keeps its own. It removes the file with unlink alone
// (async-signal-safe), and reads the path through a sequence count, so a
// path being written by another thread is never used half-written.
//
// Up to kSlots may exist at once; a further one (or a path of PATH_MAX
// bytes or more) guards nothing, and armed() says so.
class RemoveOnSignal {
 public:
  static constexpr int kSlots = 8;

  explicit RemoveOnSignal(const std::string& path);
  ~RemoveOnSignal();
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  bool armed() const { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

}  // namespace base

#endif  // BASE_OUTPUT_FILE_H_
