/*
 * Builds an archive from one or more directory trees and lists archives through the base library's
 * reader. pack scans each source into a Node tree, merging folders that several sources share. It
 * then sorts each directory's entries, refuses names that clash when letter case is folded, and
 * numbers the extents depth first. lay_out then gives each extent its offset, and metadata
 * serialises the header, extent table and directory records. Those bytes and then each file's
 * contents go to a temporary file from mkstemp, which is renamed over the output only after
 * everything succeeded. The steps must run in this order, because metadata reads the extents and
 * offsets that number and lay_out store in the nodes.
 */
#include "vlixpack/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/archive/archive.h"
#include "base/archive/archive_format.h"
#include "base/file_path.h"
#include "base/posix_util.h"
#include "base/string_util.h"
#include "base/unique_fd.h"

namespace vlixpack {
namespace {

namespace fs = std::filesystem;
using base::FilePath;

// Offsets and lengths are written as 32-bit integers, so the archive's size is capped at the int32
// maximum.
constexpr int64_t kMaxArchiveSize = std::numeric_limits<int32_t>::max();
// Files are copied 1 MiB at a time.
constexpr size_t kCopyChunk = size_t{1} << 20;

// One entry of the tree to pack.
struct Node {
  std::string name;       // the record name
  std::string full_name;  // from the root, for messages
  bool directory = false;
  std::string source;          // a file's path on disk
  int64_t size = 0;            // a file's size when it was scanned
  std::vector<Node> children;  // a directory's entries
  // Set by number; offset is set by lay_out.
  int32_t extent = 0;
  int64_t offset = 0;
};

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

[[noreturn]] void refuse(const std::string& text) { throw PackError(text); }

void check_name(const std::string& name, const std::string& full_name) {
  if (name.find('\0') != std::string::npos) refuse(fmt::format("\"{}\": a name holds a NUL byte", full_name));
  if (name.empty() || name.size() > static_cast<size_t>(base::kMaxRecordNameLength)) {
    refuse(fmt::format("\"{}\": the name \"{}\" has {} bytes; a name has 1 to {}", full_name, name,
                       name.size(), base::kMaxRecordNameLength));
  }
  if (full_name.size() > static_cast<size_t>(base::kMaxFullNameLength)) {
    refuse(fmt::format("\"{}\": the full name has {} bytes; at most {} are read", full_name, full_name.size(),
                       base::kMaxFullNameLength));
  }
}

// Adds the entries of the directory `dir` on disk to `node`, merging with
// what earlier sources put there.
void scan(const fs::path& dir, Node& node) {
  std::error_code ec;
  // The error_code overloads turn directory failures into PackError messages that name the path.
  fs::directory_iterator it(dir, ec);
  if (ec) refuse(fmt::format("{}: {}", dir.string(), ec.message()));
  // An error while advancing ends the loop, and the check after it reports the error.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    std::string full_name = FilePath::join(node.full_name, name);
    check_name(name, full_name);

    // symlink_status does not follow links, so a link counts as neither a file nor a directory and
    // is refused.
    fs::file_status status = it->symlink_status(ec);
    if (ec) refuse(fmt::format("{}: {}", path.string(), ec.message()));
    bool is_directory = fs::is_directory(status);
    if (!is_directory && !fs::is_regular_file(status)) {
      refuse(fmt::format("{}: neither a regular file nor a directory", path.string()));
    }

    Node* existing = nullptr;
    for (Node& child : node.children) {
      if (child.name == name) existing = &child;
    }
    // Only two directories may share a name across sources, and they merge. A file meeting a file
    // or a directory is refused.
    if (existing != nullptr && !(existing->directory && is_directory)) {
      refuse(fmt::format("\"{}\" is present in more than one source", full_name));
    }
    if (existing == nullptr) {
      Node child;
      child.name = name;
      child.full_name = full_name;
      child.directory = is_directory;
      if (!is_directory) {
        child.source = path.string();
        uintmax_t size = fs::file_size(path, ec);
        if (ec) refuse(fmt::format("{}: {}", path.string(), ec.message()));
        // Anything above the format's limit fails the size check later.
        child.size =
            size > static_cast<uintmax_t>(kMaxArchiveSize) ? kMaxArchiveSize + 1 : static_cast<int64_t>(size);
      }
      node.children.push_back(std::move(child));
      existing = &node.children.back();
    }
    // Recursing into the existing node lets a later source add entries to a folder an earlier
    // source created.
    if (is_directory) scan(path, *existing);
  }
  if (ec) refuse(fmt::format("{}: {}", dir.string(), ec.message()));
}

void sort_tree(Node& node) {
  // std::string orders by unsigned bytes.
  std::sort(node.children.begin(), node.children.end(),
            [](const Node& a, const Node& b) { return a.name < b.name; });
  for (Node& child : node.children) sort_tree(child);
}

void check_letter_case(const Node& node, std::unordered_map<std::string, std::string>& folded) {
  for (const Node& child : node.children) {
    // Full names include the parent path, so "A" and "a" at one level clash at the directories
    // themselves, before any of their contents. After sorting, which name is reported first does
    // not depend on the file system.
    auto [it, added] = folded.emplace(base::to_lower(child.full_name), child.full_name);
    if (!added) {
      refuse(fmt::format("\"{}\" and \"{}\" differ only in letter case, which the asset cache folds",
                         it->second, child.full_name));
    }
    check_letter_case(child, folded);
  }
}

// Numbers the extents depth first, the root 0.
void number(Node& node, std::vector<Node*>& order) {
  // A parent is numbered before its children. For a root holding folder "a" (with file "f") and
  // file "b": root 0, a 1, f 2, b 3.
  node.extent = static_cast<int32_t>(order.size());
  order.push_back(&node);
  for (Node& child : node.children) number(child, order);
}

// Gives every extent its offset: directories first, then file contents,
// each group in extent order. Returns the archive's size.
int64_t lay_out(const std::vector<Node*>& order) {
  auto too_large = [](int64_t size) {
    refuse(fmt::format("the tree is too large for an archive: {} bytes or more, at most {} fit", size,
                       kMaxArchiveSize));
  };
  int64_t position = base::kArchiveHeaderSize;
  int64_t table = static_cast<int64_t>(order.size()) * base::kExtentEntrySize;
  // Each check compares against the room that is left before adding, so the running total cannot
  // overflow.
  if (table > kMaxArchiveSize - position) too_large(position + table);
  position += table;
  for (Node* node : order) {
    if (!node->directory) continue;
    int64_t length = static_cast<int64_t>(node->children.size()) * base::kDirectoryRecordSize;
    if (length > kMaxArchiveSize - position) too_large(position + length);
    node->offset = position;
    position += length;
  }
  for (Node* node : order) {
    if (node->directory) continue;
    // File contents start after the last directory's records, in extent order, matching the order
    // pack copies them in.
    if (node->size > kMaxArchiveSize - position) too_large(position + node->size);
    node->offset = position;
    position += node->size;
  }
  // pack calls this for the offsets and the size checks and does not use the returned size.
  return position;
}

void put32(std::string& out, int64_t value) {
  // The value is truncated to 32 bits and copied in host byte order. lay_out has already kept the
  // offsets and sizes within the int32 range.
  int32_t v = static_cast<int32_t>(value);
  char bytes[4];
  std::memcpy(bytes, &v, sizeof(bytes));
  out.append(bytes, sizeof(bytes));
}

// Header, extent table and directory records.
std::string metadata(const std::vector<Node*>& order) {
  std::string out("VLIX", 4);
  put32(out, base::kArchiveHeaderSize);
  put32(out, static_cast<int64_t>(order.size()) * base::kExtentEntrySize);
  for (const Node* node : order) {
    put32(out, node->directory ? base::kArchiveExtentDirectory : base::kArchiveExtentFile);
    put32(out, node->extent);
    put32(out, node->offset);
    put32(out, node->directory ? static_cast<int64_t>(node->children.size()) * base::kDirectoryRecordSize
                               : node->size);
  }
  for (const Node* node : order) {
    for (const Node& child : node->children) {
      // Zero-initialising the record pads the name with zero bytes. check_name has already ensured
      // the name fits.
      base::ArchiveRecordBytes record{};
      record.extent = child.extent;
      std::memcpy(record.name, child.name.data(), child.name.size());
      out.append(reinterpret_cast<const char*>(&record), sizeof(record));
    }
  }
  return out;
}

void write_all(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    // A short write is continued from where it stopped; a failure, after retries on EINTR, is
    // refused.
    const ssize_t n = base::retry_on_eintr([&] { return ::write(fd, data, size); });
    if (n < 0) refuse(fmt::format("{}: {}", path, error_text(errno)));
    data += n;
    size -= static_cast<size_t>(n);
  }
}

ssize_t read_some(int fd, char* data, size_t size) {
  return base::retry_on_eintr([&] { return ::read(fd, data, size); });
}

// Appends the contents of one file, exactly as many bytes as were laid out.
void copy_file(const Node& node, int out, const std::string& out_path, std::vector<char>& buffer) {
  base::UniqueFd in(::open(node.source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) refuse(fmt::format("{}: {}", node.source, error_text(errno)));
  int64_t left = node.size;
  while (left > 0) {
    // At most `left` bytes are read, so a file that grew since the scan cannot push later offsets
    // out of place.
    size_t want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
    ssize_t n = read_some(in.get(), buffer.data(), want);
    if (n < 0) refuse(fmt::format("{}: {}", node.source, error_text(errno)));
    if (n == 0) break;
    write_all(out, buffer.data(), static_cast<size_t>(n), out_path);
    left -= n;
  }
  char extra;
  // A leftover count means the file shrank. A successful one-byte read after the expected size
  // means it grew. Either mismatches the offsets already written.
  if (left != 0 || read_some(in.get(), &extra, 1) != 0) {
    refuse(fmt::format("{}: the file changed while it was packed", node.source));
  }
}

}  // namespace

void pack(const std::vector<std::string>& source_dirs, const std::string& out_path) {
  if (source_dirs.empty()) refuse("no source directory");
  Node root;
  root.directory = true;
  for (const std::string& dir : source_dirs) {
    std::error_code ec;
    // With an error code, a missing path makes is_directory false and is refused here instead of
    // throwing filesystem_error.
    if (!fs::is_directory(fs::status(dir, ec))) refuse(fmt::format("{}: not a directory", dir));
    scan(dir, root);
  }
  // Sorting happens only after every source has been merged, so entries from later sources take
  // their sorted place.
  sort_tree(root);
  std::unordered_map<std::string, std::string> folded;
  check_letter_case(root, folded);

  std::vector<Node*> order;
  number(root, order);
  lay_out(order);
  std::string head = metadata(order);

  // mkstemp replaces the X's. The file sits beside the output, so the rename stays within one file
  // system.
  std::string temp_path = out_path + ".XXXXXX";
  base::UniqueFd out(::mkstemp(temp_path.data()));
  if (!out.valid()) refuse(fmt::format("{}: {}", temp_path, error_text(errno)));
  try {
    write_all(out.get(), head.data(), head.size(), temp_path);
    std::vector<char> buffer(kCopyChunk);
    for (const Node* node : order) {
      if (!node->directory) copy_file(*node, out.get(), temp_path, buffer);
    }
    // Closed here rather than by the owner, as a deferred write error shows
    // in close's result.
    if (::fchmod(out.get(), 0644) != 0 || ::close(out.release()) != 0) {
      refuse(fmt::format("{}: {}", temp_path, error_text(errno)));
    }
    if (::rename(temp_path.c_str(), out_path.c_str()) != 0) {
      refuse(fmt::format("{}: {}", out_path, error_text(errno)));
    }
  } catch (...) {
    ::unlink(temp_path.c_str());
    throw;
  }
}

std::vector<ListedFile> list(const std::string& archive_path) {
  // Relative paths are made absolute against the current directory before they reach
  // base::Archive.
  std::string path = FilePath::is_absolute(archive_path)
                         ? archive_path
                         : FilePath::join(fs::current_path().string(), archive_path);
  base::Archive archive(path);
  if (!archive.good()) throw std::runtime_error(fmt::format("{}: cannot open the archive", archive_path));
  std::vector<ListedFile> files;
  // The reader calls this once per file, in its own walk order, with the file's archive path.
  archive.for_each_file([&files](base::Archive*, base::ArchiveFile* file, const base::ArchivePath& name) {
    files.push_back(ListedFile{name.value(), file->length()});
  });
  return files;
}

}  // namespace vlixpack
