#include "base/jpeg_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <fmt/format.h>

#include "base/error.h"
#include "base/image/convert.h"
#include "base/logging.h"

namespace base {
namespace {

// The encoder's first buffer holds at least this many bytes.
constexpr size_t kMinEncodeBuffer = 65536;

// A JPEG header is a few bytes whatever the size it announces, and a file cut
// short decodes to its full size, so the data gives no bound: decoded images
// are capped instead. libjpeg's own working memory is capped at the same
// figure: a progressive or multi-scan file keeps the coefficients of the
// whole image, two bytes a sample, and those arrays beyond the cap end the
// decode with libjpeg's error "Backing store not supported".
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;

// libjpeg's source manager over the caller's bytes.
struct JPEGSource {
  jpeg_source_mgr pub;
  const unsigned char* data;
  size_t length;
  // Bytes handed to libjpeg so far.
  size_t offset;
};

// libjpeg's destination manager over a buffer from malloc.
struct JPEGDestination {
  jpeg_destination_mgr pub;
  size_t capacity = 0;
  // Bytes written, set when the compressor finishes.
  size_t size = 0;
  unsigned char* buffer = nullptr;
};

// What the decoder hands libjpeg once the caller's bytes are used up: an end
// of image marker.
const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

[[noreturn]] void unhandled_format(int format) {
  throw std::runtime_error(fmt::format("JPEGCodec: Unhandled format {}", format));
}

// Replaces libjpeg's standard error exit, which ends the process: destroys
// the (de)compressor, logs libjpeg's message and throws it. libjpeg expects
// this function not to return; it is left through the exception.
[[noreturn]] void throwing_error_exit(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  jpeg_destroy(cinfo);
  LOG(ERROR) << message;
  throw std::runtime_error(fmt::format("JPEGCodec: {}", message));
}

void init_source(j_decompress_ptr cinfo) { cinfo->src->bytes_in_buffer = 0; }

boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<JPEGSource*>(cinfo->src);
  if (source->offset < source->length) {
    source->pub.next_input_byte = source->data + source->offset;
    source->pub.bytes_in_buffer = source->length - source->offset;
    source->offset = source->length;
  } else {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = kFakeEndOfImage;
    source->pub.bytes_in_buffer = sizeof kFakeEndOfImage;
  }
  return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  while (static_cast<unsigned long>(num_bytes) > source->bytes_in_buffer) {
    num_bytes -= static_cast<long>(source->bytes_in_buffer);
    (*source->fill_input_buffer)(cinfo);
  }
  source->next_input_byte += num_bytes;
  source->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

void term_source(j_decompress_ptr) {}

void init_destination(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = destination->capacity;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  size_t old_capacity = destination->capacity;
  if (old_capacity > SIZE_MAX / 2) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  void* grown = std::realloc(destination->buffer, 2 * old_capacity);
  if (grown == nullptr) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  destination->buffer = static_cast<unsigned char*>(grown);
  destination->capacity = 2 * old_capacity;
  destination->pub.next_output_byte = destination->buffer + old_capacity;
  destination->pub.free_in_buffer = old_capacity;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<JPEGDestination*>(cinfo->dest);
  destination->size = destination->capacity - destination->pub.free_in_buffer;
}

// Destroys a (de)compressor when the call ends, however it ends. Destroying
// twice (after the error exit) does nothing.
class DestroyGuard {
 public:
  explicit DestroyGuard(j_common_ptr cinfo) : cinfo_(cinfo) {}
  ~DestroyGuard() { jpeg_destroy(cinfo_); }
  DestroyGuard(const DestroyGuard&) = delete;
  DestroyGuard& operator=(const DestroyGuard&) = delete;

 private:
  j_common_ptr cinfo_;
};

}  // namespace

Image<unsigned char> JPEGCodec::decode(const unsigned char* data, int size, ImageFormat format,
                                       int alignment) {
  BASE_CHECK(size >= 0 && (data != nullptr || size == 0));
  ImageFormat result_format = kImageFormatNone;
  J_COLOR_SPACE color_space = JCS_RGB;
  switch (format) {
    case kImageFormatStored:
    case kImageFormatRGB:
      result_format = kImageFormatRGB;
      break;
    case kImageFormatRGBA:
      result_format = kImageFormatRGBA;
      color_space = JCS_EXT_RGBA;
      break;
    case kImageFormatGrayscale:
      result_format = kImageFormatGrayscale;
      break;
    default:
      unhandled_format(format);
  }

  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error_manager;
  cinfo.err = jpeg_std_error(&error_manager);
  error_manager.error_exit = throwing_error_exit;
  jpeg_create_decompress(&cinfo);
  DestroyGuard guard(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);

  if (cinfo.src == nullptr) {
    cinfo.src = static_cast<jpeg_source_mgr*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JPEGSource)));
  }
  auto* source = reinterpret_cast<JPEGSource*>(cinfo.src);
  source->pub.init_source = init_source;
  source->pub.fill_input_buffer = fill_input_buffer;
  source->pub.skip_input_data = skip_input_data;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = term_source;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = nullptr;
  source->data = data;
  source->length = static_cast<size_t>(size);
  source->offset = 0;

  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = color_space;
  jpeg_calc_output_dimensions(&cinfo);
  uint64_t bytes = uint64_t{cinfo.output_width} * cinfo.output_height * cinfo.out_color_components;
  if (bytes > kMaxImageBytes) {
    LOG(ERROR) << "JPEG image of " << cinfo.output_width << "x" << cinfo.output_height << " is too large";
    throw std::runtime_error(
        fmt::format("JPEGCodec: Image of {}x{} is too large", cinfo.output_width, cinfo.output_height));
  }
  jpeg_start_decompress(&cinfo);

  int components = cinfo.output_components;
  BASE_CHECK(components == (color_space == JCS_RGB ? 3 : 4));
  Image<unsigned char> image(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                             color_space == JCS_RGB ? kImageFormatRGB : kImageFormatRGBA, alignment);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.data() + static_cast<size_t>(cinfo.output_scanline) * image.stride();
    // Our source never suspends, so every call delivers a row.
    BASE_CHECK(jpeg_read_scanlines(&cinfo, &row, 1) == 1);
  }
  jpeg_finish_decompress(&cinfo);
  if (result_format == kImageFormatGrayscale) return convert_grayscale(image);
  return image;
}

void JPEGCodec::encode(const Image<unsigned char>& image, unsigned char** buffer, size_t* size, int quality) {
  J_COLOR_SPACE color_space = JCS_UNKNOWN;
  switch (image.format()) {
    case kImageFormatRGB:
      color_space = JCS_RGB;
      break;
    case kImageFormatRGBA:
      color_space = JCS_EXT_RGBA;
      break;
    default:
      BASE_ASSERT(false);
      unhandled_format(image.format());
  }

  jpeg_compress_struct cinfo;
  jpeg_error_mgr error_manager;
  cinfo.err = jpeg_std_error(&error_manager);
  error_manager.error_exit = throwing_error_exit;
  jpeg_create_compress(&cinfo);
  DestroyGuard guard(reinterpret_cast<j_common_ptr>(&cinfo));

  // The destination lives here rather than in libjpeg's pool, so that the
  // buffer can still be freed after the error exit has destroyed the pool.
  JPEGDestination destination;
  uint64_t raw = static_cast<uint64_t>(image.width()) * image.height() * image.channels();
  destination.capacity = std::max<uint64_t>(raw / 10, kMinEncodeBuffer);
  destination.buffer = static_cast<unsigned char*>(std::malloc(destination.capacity));
  if (destination.buffer == nullptr) throw std::bad_alloc();
  struct BufferOwner {
    JPEGDestination* destination;
    ~BufferOwner() {
      if (destination != nullptr) std::free(destination->buffer);
    }
  } owner{&destination};
  destination.pub.init_destination = init_destination;
  destination.pub.empty_output_buffer = empty_output_buffer;
  destination.pub.term_destination = term_destination;
  cinfo.dest = &destination.pub;

  cinfo.image_width = static_cast<JDIMENSION>(image.width());
  cinfo.image_height = static_cast<JDIMENSION>(image.height());
  cinfo.input_components = image.channels();
  cinfo.in_color_space = color_space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg only reads the row.
    auto row = const_cast<JSAMPROW>(image.data() + static_cast<size_t>(cinfo.next_scanline) * image.stride());
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);

  owner.destination = nullptr;
  *buffer = destination.buffer;
  *size = destination.size;
}

}  // namespace base
