#include "base/asset.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "base/archive/archive_file.h"
#include "base/archive/archive_io.h"
#include "base/dng_codec.h"
#include "base/error.h"
#include "base/jpeg_codec.h"
#include "base/png_codec.h"

namespace base {
Asset::Asset(ArchiveFile* file, std::string name) : Asset(file, std::move(name), false) {}

Asset::Asset(ArchiveFile* file, std::string name, bool mapped)
    : file_(file),
      name_(std::move(name)),
      // The archive checked every length against its file when it opened.
      size_(static_cast<uint32_t>(file->length())) {
  if (mapped) bytes_ = file_->map(&mapping_);
  if (bytes_ == nullptr) {
    data_ = std::make_unique_for_overwrite<unsigned char[]>(size_);
    file_->read(data_.get());
    bytes_ = data_.get();
  }
}

// A mapped asset's pages leave the process with it; the archive's mapping
// stays for the next asset.
Asset::~Asset() {
  if (mapping_) mapping_->release(bytes_, size_);
}

std::string Asset::to_string() const { return std::string(reinterpret_cast<const char*>(data()), size_); }

std::string Asset::name_after_last(char c) const {
  size_t last = name_.rfind(c);
  return last == std::string::npos ? name_ : name_.substr(last + 1);
}

Image<unsigned char> decode_image(const Asset& asset, std::string_view extension, ImageFormat format,
                                  int alignment) {
  // Sizes come from the archive, which keeps every length below 2^31.
  const int size = static_cast<int>(asset.size());
  if (extension == ".png") return PNGCodec::decode(asset.data(), size, format, alignment);
  if (extension == ".jpg" || extension == ".jpeg")
    return JPEGCodec::decode(asset.data(), size, format, alignment);
  BASE_THROW_RUNTIME_ERROR(fmt::format("Unsupported image format \"{}\"", extension));
}

RawImage<unsigned short> decode_hdr_image(const Asset& asset, std::string_view extension, int alignment) {
  if (extension == ".dng") return DNGCodec::decode(asset.data(), static_cast<int>(asset.size()), alignment);
  BASE_THROW_RUNTIME_ERROR(fmt::format("Unsupported HDR image format \"{}\"", extension));
}

}  // namespace base
