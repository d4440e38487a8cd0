// A small writer of uncompressed DNG files for tests: one raw image in the
// first IFD, or (as cameras write them) an 8-bit preview in the first IFD and
// the raw image in a SubIFD. Little-endian, strips of whole images.

#ifndef TESTING_DNG_WRITER_H_
#define TESTING_DNG_WRITER_H_

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace testing_dng {

struct DngLayout {
  int width = 32;
  int height = 24;
  // The ImageWidth tag when not 0; the data stays `width` samples wide.
  int declared_width = 0;
  // 1: a colour filter mosaic (2x2 RGGB); 3: linear RGB.
  int samples = 1;
  // 16 or 12 (12-bit samples packed most significant bit first).
  int bits = 16;
  // The SampleFormat tag; 0 leaves it out (TIFF's default is 1, unsigned).
  int sample_format = 0;
  // BlackLevel and WhiteLevel values; empty leaves the tag out.
  std::vector<uint32_t> black = {64};
  std::vector<uint32_t> white = {4000};
  // AsShotNeutral as rationals; empty leaves it out.
  std::vector<std::pair<uint32_t, uint32_t>> as_shot_neutral = {{1, 2}, {1, 1}, {2, 3}};
  // True stores AsShotNeutral as signed rationals (a numerator of
  // 0xFFFFFFFF is then -1).
  bool signed_as_shot_neutral = false;
  // False leaves out DNGVersion: a plain TIFF file.
  bool dng = true;
  // True puts an 8-bit RGB preview in the first IFD and the raw image in a
  // SubIFD.
  bool preview = false;
};

// The raw sample at (x, y, channel c), below 4000 so that it fits 12 bits.
inline uint16_t dng_sample(int x, int y, int c) {
  return static_cast<uint16_t>((x * 97 + y * 31 + c * 1013) % 3900 + 100);
}

namespace internal {

enum TiffType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::vector<uint8_t> bytes;
};

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Ifd {
 public:
  void add(uint16_t tag, TiffType type, const std::vector<uint32_t>& values) {
    Entry e{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values) {
      if (type == kShort) {
        put16(e.bytes, v);
      } else if (type == kLong) {
        put32(e.bytes, v);
      } else {
        e.bytes.push_back(static_cast<uint8_t>(v));
      }
    }
    entries_.push_back(std::move(e));
  }
  void add_text(uint16_t tag, const char* text) {
    Entry e{tag, kAscii, 0, {}};
    for (const char* p = text; *p != 0; ++p) e.bytes.push_back(static_cast<uint8_t>(*p));
    e.bytes.push_back(0);
    e.count = static_cast<uint32_t>(e.bytes.size());
    entries_.push_back(std::move(e));
  }
  void add_rationals(uint16_t tag, TiffType type, const std::vector<std::pair<uint32_t, uint32_t>>& values) {
    Entry e{tag, type, static_cast<uint32_t>(values.size()), {}};
    for (const auto& [num, den] : values) {
      put32(e.bytes, num);
      put32(e.bytes, den);
    }
    entries_.push_back(std::move(e));
  }
  // Replaces the LONG values of an entry.
  void set(uint16_t tag, const std::vector<uint32_t>& values) {
    for (Entry& e : entries_) {
      if (e.tag != tag) continue;
      e.bytes.clear();
      for (uint32_t v : values) put32(e.bytes, v);
    }
  }
  // The bytes of the IFD placed at `at`, entries in ascending tag order;
  // values longer than four bytes follow the IFD.
  std::vector<uint8_t> bytes(uint32_t at, uint32_t next) const {
    std::vector<Entry> entries = entries_;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::vector<uint8_t> out;
    std::vector<uint8_t> extra;
    uint32_t extra_at = at + 2 + 12 * static_cast<uint32_t>(entries_.size()) + 4;
    put16(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      put16(out, e.tag);
      put16(out, e.type);
      put32(out, e.count);
      if (e.bytes.size() <= 4) {
        std::vector<uint8_t> value = e.bytes;
        value.resize(4, 0);
        out.insert(out.end(), value.begin(), value.end());
      } else {
        put32(out, extra_at + static_cast<uint32_t>(extra.size()));
        extra.insert(extra.end(), e.bytes.begin(), e.bytes.end());
        if (extra.size() % 2 != 0) extra.push_back(0);
      }
    }
    put32(out, next);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }

 private:
  std::vector<Entry> entries_;
};

// The image's samples, rows packed, in file order.
inline std::vector<uint8_t> raw_strip(const DngLayout& layout) {
  std::vector<uint8_t> out;
  if (layout.bits == 16) {
    for (int y = 0; y < layout.height; ++y)
      for (int x = 0; x < layout.width; ++x)
        for (int c = 0; c < layout.samples; ++c) put16(out, dng_sample(x, y, c));
    return out;
  }
  for (int y = 0; y < layout.height; ++y) {
    uint32_t acc = 0;
    int held = 0;
    for (int x = 0; x < layout.width; ++x)
      for (int c = 0; c < layout.samples; ++c) {
        acc = (acc << layout.bits) | (dng_sample(x, y, c) & ((1u << layout.bits) - 1));
        held += layout.bits;
        while (held >= 8) {
          out.push_back(static_cast<uint8_t>(acc >> (held - 8)));
          held -= 8;
        }
      }
    if (held > 0) out.push_back(static_cast<uint8_t>(acc << (8 - held)));
  }
  return out;
}

}  // namespace internal

inline std::vector<uint8_t> make_dng(const DngLayout& layout) {
  using namespace internal;
  // Layout: header, raw strip, preview strip, then the IFDs.
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  uint32_t raw_at = static_cast<uint32_t>(file.size());
  std::vector<uint8_t> strip = raw_strip(layout);
  file.insert(file.end(), strip.begin(), strip.end());
  if (file.size() % 2 != 0) file.push_back(0);
  const uint32_t preview_width = 8, preview_height = 6;
  uint32_t preview_at = static_cast<uint32_t>(file.size());
  if (layout.preview) file.resize(file.size() + preview_width * preview_height * 3, 0x80);
  uint32_t first_at = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(first_at >> (8 * i));

  Ifd raw;
  raw.add(254, kLong, {0});
  raw.add(256, kLong,
          {static_cast<uint32_t>(layout.declared_width != 0 ? layout.declared_width : layout.width)});
  raw.add(257, kLong, {static_cast<uint32_t>(layout.height)});
  raw.add(258, kShort, std::vector<uint32_t>(layout.samples, layout.bits));
  raw.add(259, kShort, {1});
  raw.add(262, kShort, {layout.samples == 1 ? 32803u : 34892u});
  raw.add(273, kLong, {raw_at});
  raw.add(277, kShort, {static_cast<uint32_t>(layout.samples)});
  raw.add(278, kLong, {static_cast<uint32_t>(layout.height)});
  raw.add(279, kLong, {static_cast<uint32_t>(strip.size())});
  raw.add(284, kShort, {1});
  if (layout.sample_format != 0)
    raw.add(339, kShort, std::vector<uint32_t>(layout.samples, layout.sample_format));
  if (layout.samples == 1) {
    raw.add(33421, kShort, {2, 2});
    raw.add(33422, kByte, {0, 1, 1, 2});
  }
  if (!layout.black.empty()) raw.add(50714, kLong, layout.black);
  if (!layout.white.empty()) raw.add(50717, kLong, layout.white);

  // The first IFD: the raw image itself, or the preview.
  Ifd first = raw;
  if (layout.preview) {
    first = Ifd();
    first.add(254, kLong, {1});
    first.add(256, kLong, {preview_width});
    first.add(257, kLong, {preview_height});
    first.add(258, kShort, {8, 8, 8});
    first.add(259, kShort, {1});
    first.add(262, kShort, {2});
    first.add(273, kLong, {preview_at});
    first.add(277, kShort, {3});
    first.add(278, kLong, {preview_height});
    first.add(279, kLong, {preview_width * preview_height * 3});
    first.add(284, kShort, {1});
  }
  // Tags of the whole file.
  first.add_text(271, "Orvalis");
  first.add_text(272, "Test Sensor");
  if (layout.dng) first.add(50706, kByte, {1, 4, 0, 0});
  first.add_text(50708, "Orvalis Test Sensor");
  std::vector<std::pair<uint32_t, uint32_t>> identity;
  for (int i = 0; i < 9; ++i) identity.push_back({i % 4 == 0 ? 10000u : 0u, 10000u});
  first.add_rationals(50721, kSRational, identity);
  if (!layout.as_shot_neutral.empty())
    first.add_rationals(50728, layout.signed_as_shot_neutral ? kSRational : kRational,
                        layout.as_shot_neutral);

  if (layout.preview) {
    // The SubIFD follows the first IFD, whose length does not depend on the
    // offset's value.
    first.add(330, kLong, {0});
    uint32_t sub_at = first_at + static_cast<uint32_t>(first.bytes(first_at, 0).size());
    first.set(330, {sub_at});
    std::vector<uint8_t> sub = raw.bytes(sub_at, 0);
    std::vector<uint8_t> head = first.bytes(first_at, 0);
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), sub.begin(), sub.end());
  } else {
    std::vector<uint8_t> head = first.bytes(first_at, 0);
    file.insert(file.end(), head.begin(), head.end());
  }
  return file;
}

}  // namespace testing_dng

#endif  // TESTING_DNG_WRITER_H_
