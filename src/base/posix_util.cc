#include "base/posix_util.h"

#include <cstring>

#include <fmt/format.h>

namespace base {

void DirCloser::operator()(DIR* dir) const {
  if (dir) ::closedir(dir);
}

void FileCloser::operator()(FILE* file) const {
  if (file) std::fclose(file);
}

std::string errno_text(int error) {
  char buffer[256];
  // The GNU strerror_r: the text may be a static string instead of `buffer`.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return fmt::format("{} (errno {})", text, error);
}

}  // namespace base
