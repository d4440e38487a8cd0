// Asset: one archive file read whole into memory, shared by std::shared_ptr.
// The asset manager (asset_manager.h) makes them; the asset cache
// (asset_cache.h) keeps them.

#ifndef BASE_ASSET_H_
#define BASE_ASSET_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/image.h"
#include "base/raw_image.h"

namespace base {

class ArchiveFile;
class ArchiveMapping;

class Asset {
 public:
  // Reads all of `file` (ArchiveFile::read); a failed read throws its
  // std::runtime_error. `name` is the name the asset was asked for by. The
  // file must outlive the asset's use of it (its archive stays open while
  // the asset manager lives).
  Asset(ArchiveFile* file, std::string name);
  // With `mapped` true: the file's bytes inside the archive's read-only
  // mapping, without a copy, when the archive can be mapped (the asset holds
  // the mapping); otherwise read as above.
  Asset(ArchiveFile* file, std::string name, bool mapped);
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  ~Asset();

  const unsigned char* data() const { return bytes_; }
  uint32_t size() const { return size_; }
  // True when data() points into the archive's mapping.
  bool mapped() const { return mapping_ != nullptr; }
  const std::string& name() const { return name_; }
  ArchiveFile* file() const { return file_; }

  // A copy of every byte (NUL bytes kept, nothing added).
  std::string to_string() const;
  // The part of the name after the last `c`; the whole name without one.
  std::string name_after_last(char c) const;

 private:
  ArchiveFile* file_;  // not owned
  std::string name_;
  std::unique_ptr<unsigned char[]> data_;          // a copy read from the archive, or
  std::shared_ptr<const ArchiveMapping> mapping_;  // the mapping the bytes lie in
  const unsigned char* bytes_ = nullptr;           // into one of the two
  uint32_t size_;
};

// Decodes an image asset by its name's extension, compared exactly as
// given: ".png" with PNGCodec, ".jpg" and ".jpeg" with JPEGCodec (format 1
// asks for the stored layout; rows padded to `alignment`). Any other
// extension writes an ERROR record and throws std::runtime_error
// "Unsupported image format \"<extension>\""; decoder errors propagate.
Image<unsigned char> decode_image(const Asset& asset, std::string_view extension, ImageFormat format,
                                  int alignment);

// Decodes a DNG asset (extension ".dng" exactly as given) with DNGCodec; any
// other extension writes an ERROR record and throws std::runtime_error
// "Unsupported HDR image format \"<extension>\"".
RawImage<unsigned short> decode_hdr_image(const Asset& asset, std::string_view extension, int alignment);

}  // namespace base

#endif  // BASE_ASSET_H_
