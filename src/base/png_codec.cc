#include "base/png_codec.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/image/convert.h"
#include "base/logging.h"

namespace base {
namespace {

// The encoder's first buffer holds at least this many bytes.
constexpr size_t kMinEncodeBuffer = 65536;

// deflate never expands its input by more than about 1032 to 1, so a file of
// n bytes cannot hold more than 1032 n bytes of rows. A header that claims
// more is refused before anything is allocated for it.
constexpr uint64_t kMaxInflateRatio = 1032;

// libpng's own limits, stated here so that no build of it can loosen them:
// the width and height it takes, and the bytes it allocates for one chunk
// (or one chunk's inflated contents).
constexpr png_uint_32 kMaxDimension = 1000000;
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;

// The memory stream behind libpng's read and write callbacks.
struct PNGBuffer {
  // Decoding: the caller's bytes (read only). Encoding: a buffer from malloc
  // that the write callback grows with realloc.
  unsigned char* data = nullptr;
  // Bytes available (decoding) or allocated (encoding).
  size_t length = 0;
  // Bytes consumed (decoding) or written (encoding).
  size_t offset = 0;
};

[[noreturn]] void on_png_error(png_structp, png_const_charp message) {
  LOG(ERROR) << message;
  throw std::runtime_error(fmt::format("PNGCodec: {}", message));
}

void on_png_warning(png_structp, png_const_charp message) { LOG(INFO) << message; }

[[noreturn]] void unhandled_format(int format) {
  throw std::runtime_error(fmt::format("PNGCodec: Unhandled format {}", format));
}

void read_callback(png_structp png, png_bytep out, size_t length) {
  auto* buffer = static_cast<PNGBuffer*>(png_get_io_ptr(png));
  if (length > buffer->length - buffer->offset) png_error(png, "Read past the end of the PNG data");
  std::memcpy(out, buffer->data + buffer->offset, length);
  buffer->offset += length;
}

void write_callback(png_structp png, png_bytep bytes, size_t length) {
  auto* buffer = static_cast<PNGBuffer*>(png_get_io_ptr(png));
  if (length > buffer->length - buffer->offset) {
    if (length > SIZE_MAX / 2 - buffer->offset) png_error(png, "PNG data too large");
    size_t capacity = 2 * (buffer->offset + length);
    void* grown = std::realloc(buffer->data, capacity);
    if (grown == nullptr) png_error(png, "Out of memory for the PNG data");
    buffer->data = static_cast<unsigned char*>(grown);
    buffer->length = capacity;
  }
  std::memcpy(buffer->data + buffer->offset, bytes, length);
  buffer->offset += length;
}

void flush_callback(png_structp) {}

// Owns a libpng read or write structure and its info structure.
template <bool kWrite>
class PngStructs {
 public:
  PngStructs() {
    png_ = kWrite ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)
                  : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      destroy();
      throw std::bad_alloc();
    }
  }
  ~PngStructs() { destroy(); }
  PngStructs(const PngStructs&) = delete;
  PngStructs& operator=(const PngStructs&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  void destroy() {
    if constexpr (kWrite) {
      png_destroy_write_struct(&png_, &info_);
    } else {
      png_destroy_read_struct(&png_, &info_, nullptr);
    }
  }

  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

using ReadStruct = PngStructs<false>;
using WriteStruct = PngStructs<true>;

}  // namespace

Image<unsigned char> PNGCodec::decode(const unsigned char* data, int size, ImageFormat format,
                                      int alignment) {
  BASE_CHECK(size >= 0 && (data != nullptr || size == 0));
  ReadStruct read;
  png_structp png = read.png();
  png_infop info = read.info();
  PNGBuffer buffer;
  buffer.data = const_cast<unsigned char*>(data);  // read only
  buffer.length = static_cast<size_t>(size);
  png_set_error_fn(png, nullptr, on_png_error, on_png_warning);
  png_set_read_fn(png, &buffer, read_callback);
  // Hostile lengths are refused before libpng allocates for them. Only
  // IHDR, PLTE, tRNS, IDAT and IEND make the pixels, so every other chunk is
  // skipped unread; and libpng's "benign" errors end the decode instead of
  // warning and going on ("chunk data is too large" among them, after which
  // libpng would allocate the claimed length anyway).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_benign_errors(png, 0);
  png_set_user_limits(png, kMaxDimension, kMaxDimension);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);

  // Every file becomes 8-bit samples in one of the four stored layouts.
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bit_depth == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  int channels = png_get_channels(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  if (png_get_bit_depth(png, info) != 8 || row_bytes != static_cast<size_t>(width) * channels)
    png_error(png, "Unexpected row layout after the transformations");
  if (static_cast<uint64_t>(row_bytes) * height > kMaxInflateRatio * static_cast<uint64_t>(size))
    png_error(png, "Image larger than its data can hold");

  ImageFormat stored = format_for_channels(channels);
  if (stored == kImageFormatNone) unhandled_format(stored);
  if (format == kImageFormatStored) format = stored;
  if (format != kImageFormatGrayscale && format != kImageFormatRGB && format != kImageFormatRGBA)
    unhandled_format(format);

  // The whole image in the stored layout (libpng de-interlaces a whole-image
  // read); another requested layout is the conversion of that.
  Image<unsigned char> image(static_cast<int32_t>(width), static_cast<int32_t>(height), stored, alignment);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.data() + static_cast<size_t>(y) * image.stride();
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  if (format == stored) return image;
  return convert(image, format);
}

void PNGCodec::encode(const Image<unsigned char>& image, unsigned char** buffer, size_t* size) {
  int color_type = 0;
  switch (image.channels()) {
    case 1:
      color_type = PNG_COLOR_TYPE_GRAY;
      break;
    case 3:
      color_type = PNG_COLOR_TYPE_RGB;
      break;
    case 4:
      color_type = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    default:
      BASE_ASSERT(false);
      unhandled_format(image.format());
  }

  uint64_t raw = static_cast<uint64_t>(image.height()) * image.width() * image.channels();
  PNGBuffer out;
  out.length = std::max<uint64_t>(raw / 2, kMinEncodeBuffer);
  out.data = static_cast<unsigned char*>(std::malloc(out.length));
  if (out.data == nullptr) throw std::bad_alloc();
  std::unique_ptr<PNGBuffer, void (*)(PNGBuffer*)> owner(&out, [](PNGBuffer* b) { std::free(b->data); });

  WriteStruct write;
  png_structp png = write.png();
  png_infop info = write.info();
  png_set_error_fn(png, nullptr, on_png_error, on_png_warning);
  png_set_write_fn(png, &out, write_callback, flush_callback);
  png_set_IHDR(png, info, image.width(), image.height(), 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_bytep> rows(image.height());
  for (int32_t y = 0; y < image.height(); ++y)
    rows[y] = const_cast<png_bytep>(image.data() + static_cast<size_t>(y) * image.stride());  // read only
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);

  owner.release();
  *buffer = out.data;
  *size = out.offset;
}

template <>
bool Image<unsigned char>::write_png(const std::string& path) const {
  unsigned char* buffer = nullptr;
  size_t size = 0;
  PNGCodec::encode(*this, &buffer, &size);
  std::unique_ptr<unsigned char, void (*)(void*)> owner(buffer, std::free);
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(size));
  file.close();
  return !file.fail();
}

}  // namespace base
