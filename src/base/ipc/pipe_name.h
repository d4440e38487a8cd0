// Pipe names and where their sockets live.
//
// The pipes of the system carry names of the form \\.\pipe\NAME. On this
// platform a pipe is a Unix-domain socket:
//
//   name                 socket
//   \\.\pipe\NAME        NAME inside the private pipe directory
//   /absolute/path       the path as given
//   anything else        refused
//
// The private pipe directory is "tolvane-pipes-" + the effective user id
// under the temporary directory. It is made with mode 0700 when missing and
// checked with lstat every time: a real directory (no symbolic link), owned
// by the effective user, with no access for group or others. Anything else
// is refused, so a directory planted by another user can neither take the
// socket nor see it. NAME is one file name: not empty, not "." or "..", no
// '/'. No name may contain a NUL byte, and the socket path must fit a Unix
// socket address (107 bytes) rather than be cut short.
//
// Refusals throw base::UVException after an ERROR record that says why.

#ifndef BASE_IPC_PIPE_NAME_H_
#define BASE_IPC_PIPE_NAME_H_

#include <string>

namespace base::ipc {

// The prefix of a pipe name, "\\.\pipe\".
inline constexpr char kPipeNamePrefix[] = "\\\\.\\pipe\\";

// A fresh pipe name: "\\.\pipe\tolvane.{process id}.{n}", n the value of a
// process-wide counter (starting at 0) before its atomic increment.
std::string generate_pipe_name();

// The socket path of a pipe name (table above); makes and checks the private
// pipe directory for a \\.\pipe\ name. Throws base::UVException.
std::string pipe_socket_path(const std::string& name);

// True for a \\.\pipe\ name: its socket lies in the private pipe directory,
// where every file belongs to us.
bool is_private_pipe_name(const std::string& name);

}  // namespace base::ipc

#endif  // BASE_IPC_PIPE_NAME_H_
