#include "base/dng_codec.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "base/logging.h"

// Throws base::CheckException naming the check by `text` when `ok` is false.
#define DNG_CHECK(ok, text) \
  ((ok) ? static_cast<void>(0) : throw ::base::CheckException(text, __FILE__, __LINE__))

namespace base {
namespace {

using dtype = unsigned short;

// TIFF tags that the decoder reads itself.
enum TiffTag : int {
  kTagBitsPerSample = 258,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagTileOffsets = 324,
  kTagSampleFormat = 339,
  kTagBlackLevel = 50714,
  kTagWhiteLevel = 50717,
  kTagAsShotNeutral = 50728,
};

enum TiffType : int {
  kTypeByte = 1,
  kTypeShort = 3,
  kTypeLong = 4,
  kTypeRational = 5,
  kTypeSByte = 6,
  kTypeUndefined = 7,
  kTypeSShort = 8,
  kTypeSLong = 9,
  kTypeSRational = 10,
  kTypeFloat = 11,
  kTypeDouble = 12,
};

constexpr int kSampleFormatUint = 1;
constexpr int kTiffCompressionNone = 1;

// A compressed image is refused when its decoded samples would exceed this
// many times the file's size (deflate, the most expansive of the DNG
// compressions, stays below it), so that a header cannot make the decoder
// allocate far more than the file could hold.
constexpr uint64_t kMaxExpansion = 1032;

// One image (IFD) of the file as its tags declare it. The names follow the
// checks' texts.
struct DngImage {
  bool has_data = false;  // strips or tiles
  int samples_per_pixel = 1;
  int bits_per_sample_original = 1;  // TIFF's default
  int bits_per_sample = 0;           // of the decoded samples
  int sample_format = kSampleFormatUint;
  int white_level[4] = {-1, -1, -1, -1};  // -1: not given
  int black_level[4] = {0, 0, 0, 0};
  bool has_as_shot_neutral = false;
  double as_shot_neutral[3] = {1.0, 1.0, 1.0};
};

// Every IFD that LibRaw walks, by the number its tag callback gives (1 for
// the first).
using DngImages = std::map<int, DngImage>;

// A level read from the file as int: truncated, clamped to int's range;
// values that are no number become INT_MIN, which every level check refuses.
int to_level(double value) {
  if (std::isnan(value)) return INT_MIN;
  return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

uint16_t to_uint16(int value) { return static_cast<uint16_t>(std::clamp(value, 0, 65535)); }

// A neutral value as float; NaN when it is no finite float.
float to_float(double value) {
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return NAN;
  return static_cast<float>(value);
}

// Up to `max` values of a numeric TIFF field, read from LibRaw's stream at
// the field's value.
std::vector<double> read_values(LibRaw_abstract_datastream* stream, int type, int count, unsigned order,
                                int max) {
  int size = 0;
  switch (type) {
    case kTypeByte:
    case kTypeSByte:
    case kTypeUndefined:
      size = 1;
      break;
    case kTypeShort:
    case kTypeSShort:
      size = 2;
      break;
    case kTypeLong:
    case kTypeSLong:
    case kTypeFloat:
      size = 4;
      break;
    case kTypeRational:
    case kTypeSRational:
    case kTypeDouble:
      size = 8;
      break;
    default:
      return {};
  }
  bool little_endian = order == 0x4949;
  auto word = [little_endian](const unsigned char* b, int n) {
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= static_cast<uint64_t>(b[little_endian ? k : n - 1 - k]) << (8 * k);
    return v;
  };
  std::vector<double> values;
  for (int i = 0; i < count && i < max; ++i) {
    unsigned char b[8];
    if (stream->read(b, 1, static_cast<size_t>(size)) != size) break;
    switch (type) {
      case kTypeByte:
      case kTypeUndefined:
        values.push_back(b[0]);
        break;
      case kTypeSByte:
        values.push_back(static_cast<int8_t>(b[0]));
        break;
      case kTypeShort:
        values.push_back(static_cast<uint16_t>(word(b, 2)));
        break;
      case kTypeSShort:
        values.push_back(static_cast<int16_t>(word(b, 2)));
        break;
      case kTypeLong:
        values.push_back(static_cast<uint32_t>(word(b, 4)));
        break;
      case kTypeSLong:
        values.push_back(static_cast<int32_t>(word(b, 4)));
        break;
      case kTypeRational:
        values.push_back(static_cast<double>(static_cast<uint32_t>(word(b, 4))) /
                         static_cast<double>(static_cast<uint32_t>(word(b + 4, 4))));
        break;
      case kTypeSRational:
        values.push_back(static_cast<double>(static_cast<int32_t>(word(b, 4))) /
                         static_cast<double>(static_cast<int32_t>(word(b + 4, 4))));
        break;
      case kTypeFloat: {
        uint32_t bits = static_cast<uint32_t>(word(b, 4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
        break;
      }
      default: {
        uint64_t bits = word(b, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
      }
    }
  }
  return values;
}

// LibRaw's TIFF tag callback: the tag number carries LibRaw's IFD number
// (from 1) in bits 20 and up; tags of other structures (EXIF, maker notes)
// have it 0 or use bits 16 to 19, and are not ours.
void on_tiff_tag(void* context, int tag, int type, int count, unsigned order, void* stream, INT64) {
  int ifd = tag >> 20;
  if (ifd < 1 || ((tag >> 16) & 0xF) != 0 || count < 0) return;
  DngImage& image = (*static_cast<DngImages*>(context))[ifd];
  auto* in = static_cast<LibRaw_abstract_datastream*>(stream);
  switch (tag & 0xFFFF) {
    case kTagBitsPerSample: {
      std::vector<double> v = read_values(in, type, count, order, 1);
      if (!v.empty()) image.bits_per_sample_original = to_level(v[0]);
      break;
    }
    case kTagStripOffsets:
    case kTagTileOffsets:
      image.has_data = count > 0;
      break;
    case kTagSamplesPerPixel: {
      std::vector<double> v = read_values(in, type, count, order, 1);
      if (!v.empty()) image.samples_per_pixel = to_level(v[0]);
      break;
    }
    case kTagSampleFormat: {
      std::vector<double> v = read_values(in, type, count, order, 1);
      if (!v.empty()) image.sample_format = to_level(v[0]);
      break;
    }
    case kTagBlackLevel: {
      std::vector<double> v = read_values(in, type, count, order, 4);
      for (size_t i = 0; i < v.size(); ++i) image.black_level[i] = to_level(v[i]);
      break;
    }
    case kTagWhiteLevel: {
      std::vector<double> v = read_values(in, type, count, order, 4);
      for (size_t i = 0; i < v.size(); ++i) image.white_level[i] = to_level(v[i]);
      break;
    }
    case kTagAsShotNeutral: {
      std::vector<double> v = read_values(in, type, count, order, 3);
      image.has_as_shot_neutral = true;
      for (size_t i = 0; i < 3; ++i) image.as_shot_neutral[i] = i < v.size() ? v[i] : NAN;
      break;
    }
    default:
      break;
  }
}

// LibRaw's report of damaged or missing image data.
void on_data_error(void* context, const char*, const int offset) {
  auto* errors = static_cast<std::string*>(context);
  if (!errors->empty()) errors->append("; ");
  errors->append(offset < 0 ? std::string("Unexpected end of file")
                            : fmt::format("Data corrupted at {}", offset));
}

// Refuses, before LibRaw allocates the image, sizes that the file cannot
// hold: uncompressed data must be there in full; compressed data cannot
// expand beyond kMaxExpansion.
std::string check_data_size(LibRaw& raw, int size) {
  const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
  const unpacker_data_t& unpacker = raw.get_internal_data_pointer()->unpacker_data;
  uint64_t samples = std::max(unpacker.tiff_samples, 1u);
  uint64_t row_samples = uint64_t{sizes.raw_width} * samples;
  if (unpacker.tiff_compress == kTiffCompressionNone) {
    uint64_t stored = (row_samples * unpacker.tiff_bps + 7) / 8 * sizes.raw_height;
    uint64_t available = unpacker.data_offset >= 0 && unpacker.data_offset <= size
                             ? static_cast<uint64_t>(size - unpacker.data_offset)
                             : 0;
    if (stored > available) return "Image data extends past the end of the file";
  } else if (row_samples * sizes.raw_height * sizeof(dtype) > kMaxExpansion * static_cast<uint64_t>(size)) {
    return "Image larger than its data can hold";
  }
  return "";
}

// Opens and unpacks the file; LibRaw's error text, or "" on success.
std::string load(LibRaw& raw, const unsigned char* data, int size, const std::string& data_errors) {
  // LibRaw reads the buffer only.
  int code = raw.open_buffer(const_cast<unsigned char*>(data), static_cast<size_t>(size));
  if (code != LIBRAW_SUCCESS) return fmt::format("LibRaw: {}", libraw_strerror(code));
  if (raw.imgdata.idata.dng_version == 0) return "Not a DNG file";
  if (!data_errors.empty()) return data_errors;
  std::string too_large = check_data_size(raw, size);
  if (!too_large.empty()) return too_large;
  code = raw.unpack();
  if (code != LIBRAW_SUCCESS) return fmt::format("LibRaw: {}", libraw_strerror(code));
  return data_errors;
}

// The width of the samples LibRaw decoded: 16 for its integer buffers, 32 for
// floating-point ones, 0 for none.
int decoded_bits(const LibRaw& raw) {
  const libraw_rawdata_t& rawdata = raw.imgdata.rawdata;
  if (rawdata.raw_image != nullptr || rawdata.color3_image != nullptr || rawdata.color4_image != nullptr)
    return 8 * sizeof(dtype);
  if (rawdata.float_image != nullptr || rawdata.float3_image != nullptr || rawdata.float4_image != nullptr)
    return 32;
  return 0;
}

}  // namespace

RawImage<unsigned short> DNGCodec::decode(const unsigned char* data, int size, int alignment) {
  BASE_CHECK(size >= 0 && (data != nullptr || size == 0));
  // LibRaw's object is large (its tables are members): keep it off the stack.
  auto raw = std::make_unique<LibRaw>();
  DngImages ifds;
  std::string data_errors;
  raw->set_exifparser_handler(on_tiff_tag, &ifds);
  raw->set_dataerror_handler(on_data_error, &data_errors);
  std::string error = load(*raw, data, size, data_errors);
  if (raw->imgdata.process_warnings != 0)
    LOG(WARNING) << fmt::format("LibRaw warnings 0x{:x}", raw->imgdata.process_warnings);
  if (!error.empty()) LOG(ERROR) << error;

  bool ret = error.empty();
  DNG_CHECK(ret, "ret");
  std::vector<DngImage> images;
  for (const auto& [number, ifd] : ifds)
    if (ifd.has_data) images.push_back(ifd);
  DNG_CHECK(images.size() == 1, "images.size() == 1");
  DngImage dng_image = images[0];
  dng_image.bits_per_sample = decoded_bits(*raw);
  ImageFormat image_format = format_for_channels(dng_image.samples_per_pixel);
  DNG_CHECK(image_format != ImageFormat::kImageFormatNone, "image_format != ImageFormat::kImageFormatNone");
  DNG_CHECK(dng_image.sample_format == kSampleFormatUint,
            "dng_image.sample_format == tinydng::SampleFormat::SAMPLEFORMAT_UINT");
  DNG_CHECK(dng_image.bits_per_sample == 8 * sizeof(dtype), "dng_image.bits_per_sample == 8 * sizeof(dtype)");
  DNG_CHECK(dng_image.bits_per_sample_original == 8 * sizeof(dtype),
            "dng_image.bits_per_sample_original == 8 * sizeof(dtype)");
  DNG_CHECK((dng_image.white_level[1] == -1) && (dng_image.white_level[2] == -1) &&
                (dng_image.white_level[3] == -1),
            "(dng_image.white_level[1] == -1) && (dng_image.white_level[2] == -1) && "
            "(dng_image.white_level[3] == -1)");
  DNG_CHECK(
      (dng_image.black_level[1] == 0) && (dng_image.black_level[2] == 0) && (dng_image.black_level[3] == 0),
      "(dng_image.black_level[1] == 0) && (dng_image.black_level[2] == 0) && "
      "(dng_image.black_level[3] == 0)");

  // The as-shot neutral is a tag of the whole file, normally in the first
  // IFD: the image's own wins, then the first IFD that has one; none means
  // gains of 1. A neutral of 0 would make an infinite gain: refused.
  const double* as_shot_neutral = dng_image.as_shot_neutral;
  if (!dng_image.has_as_shot_neutral) {
    for (const auto& [number, ifd] : ifds) {
      if (!ifd.has_as_shot_neutral) continue;
      as_shot_neutral = ifd.as_shot_neutral;
      break;
    }
  }
  std::vector<float> gains(3);
  for (int c = 0; c < 3; ++c) {
    float neutral = to_float(as_shot_neutral[c]);
    DNG_CHECK((neutral > 0.0f) && std::isfinite(1.0f / neutral),
              "(as_shot_neutral[c] > 0) && std::isfinite(1.0f / as_shot_neutral[c])");
    gains[c] = 1.0f / neutral;
  }

  // A file without WhiteLevel has the largest value of its samples as white.
  int white_level = dng_image.white_level[0];
  if (white_level == -1) white_level = 65535;
  int width = raw->imgdata.sizes.raw_width;
  int height = raw->imgdata.sizes.raw_height;
  RawImage<unsigned short> image(width, height, image_format, kColorFilterArrayMosaic, gains,
                                 to_uint16(dng_image.black_level[0]), to_uint16(white_level), alignment);

  // LibRaw's buffer holds raw_height rows raw_pitch bytes apart.
  const dtype* decoded = raw->imgdata.rawdata.raw_image;
  size_t pitch = raw->imgdata.sizes.raw_pitch / sizeof(dtype);
  size_t row_samples = static_cast<size_t>(width) * image.channels();
  DNG_CHECK((decoded != nullptr) && (pitch >= row_samples),
            "(decoded != nullptr) && (pitch >= width * samples_per_pixel)");
  for (int y = 0; y < height; ++y)
    std::memcpy(image.data() + static_cast<size_t>(y) * image.stride(), decoded + y * pitch,
                row_samples * sizeof(dtype));
  return image;
}

}  // namespace base
