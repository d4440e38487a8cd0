// The operating system's identification as os-release(5) gives it:
// /etc/os-release, else /usr/lib/os-release, read under the host root.

#ifndef BASE_GADGET_HOST_OS_RELEASE_H_
#define BASE_GADGET_HOST_OS_RELEASE_H_

#include <map>
#include <string>
#include <string_view>

namespace gadget {

// KEY=value lines. Blank lines and lines starting with '#' are skipped, and
// so is a line without '=' or with a key outside [A-Za-z0-9_]. A value in
// double quotes loses them and its backslash escapes (\" \\ \$ \`); one in
// single quotes is taken as it stands; an unquoted value loses the
// backslashes before its characters. A later line replaces an earlier key.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// The fields of the host's os-release file; empty when neither file can be
// read.
std::map<std::string, std::string> read_os_release();

}  // namespace gadget

#endif  // BASE_GADGET_HOST_OS_RELEASE_H_
