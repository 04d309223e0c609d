// The documented default header-block list, stated independently of the library.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexil::expected {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `width` bytes of v, lowest first: 9000 (0x2328) at width 4 becomes 28 23 00 00.
// The width must not exceed 4, because a shift by 32 or more is undefined for a 32-bit value.
inline void Le(Bytes& b, std::uint32_t v, int width) {
  for (int k = 0; k < width; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

inline Bytes U32s(std::initializer_list<std::uint32_t> values) {
  Bytes b;
  for (std::uint32_t v : values) Le(b, v, 4);
  return b;
}

// Builds a fixed 40-byte record with the face from byte 8, zero-filled to the end. A face may take
// 32 bytes at most; the resize would cut a longer one.
inline Bytes Font(std::uint32_t height, std::uint8_t bold, const std::string& face) {
  Bytes b;
  Le(b, height, 4);
  b.insert(b.end(), {bold, 0, 0, 0});
  b.insert(b.end(), face.begin(), face.end());
  b.resize(40, 0);
  return b;
}

// The meter table as listed: per denominator, numerator -> {length, boundaries...}.
inline Bytes MeterTable() {
  // A group has twice as many records as its denominator, so the record for numerator n is at n -
  // 1 within it. Lengths count 128 to the whole note: 7/8 is 7 × 16 = 112, split at 48.
  const std::vector<std::vector<std::uint16_t>> records = {
      // denominator 2
      {64, 0, 64}, {128, 0, 64, 128}, {192, 0, 64, 128, 192}, {256, 0, 64, 128, 192, 256},
      // denominator 4
      {32, 0, 32}, {64, 0, 32, 64}, {96, 0, 32, 64, 96}, {128, 0, 32, 64, 96, 128},
      {160, 0, 96, 160}, {192, 0, 96, 192}, {224, 0, 96, 224}, {256, 0, 96, 192, 256},
      // denominator 8
      {16, 0, 16}, {32, 0, 16, 32}, {48, 0, 16, 32, 48}, {64, 0, 16, 32, 48, 64},
      {80, 0, 48, 80}, {96, 0, 48, 96}, {112, 0, 48, 112}, {128, 0, 48, 96, 128},
      {144, 0, 48, 96, 144}, {16, 0, 16}, {16, 0, 16}, {192, 0, 48, 96, 144, 192},
      {16, 0, 16}, {16, 0, 16}, {16, 0, 16}, {16, 0, 16},
      // denominator 16
      {8, 0, 8}, {16, 0, 8, 16}, {24, 0, 8, 16, 24}, {32, 0, 8, 16, 24, 32},
      {40, 0, 24, 40}, {48, 0, 24, 48}, {56, 0, 24, 56}, {64, 0, 24, 48, 64},
      {72, 0, 24, 48, 72}, {8, 0, 8}, {8, 0, 8}, {96, 0, 24, 48, 72, 96},
      {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8},
      {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8},
      {8, 0, 8}, {8, 0, 8}, {8, 0, 8}, {8, 0, 8},
  };
  Bytes b;
  // Taken by value because the list is const and each record is padded to nine words, giving 60 ×
  // 18 = 1,080 bytes.
  for (auto rec : records) {
    rec.resize(9, 0);
    for (std::uint16_t w : rec) Le(b, w, 2);
  }
  return b;
}

// Each open key yields 32 consecutive bytes, one per fret: 76 gives 76 to 107. Four strings
// therefore take 128 bytes and six take 192.
inline Bytes Frets(std::initializer_list<int> open) {
  Bytes b;
  for (int key : open)
    for (int f = 0; f < 32; ++f) b.push_back(static_cast<std::uint8_t>(key + f));
  return b;
}

// Comes to 16 + 5 + 4 + 1 + 4 = 30 bytes, with the two 32-bit values unaligned at offsets 21 and
// 26.
inline Bytes DefaultPrint() {
  Bytes p(16, 0);
  p.insert(p.end(), {0, 1, 0, 1, 3});
  Le(p, 4, 4);
  p.push_back(0);
  Le(p, 2, 4);
  return p;
}

// The default list, stated from the block table in its documented order.
inline Bytes ExpectedSection(const Bytes& print) {
  // Order matters, since the section is compared byte for byte. Bytes(40, 0) is forty zeros, while
  // {100} is a single byte of value 100.
  std::vector<std::pair<std::uint32_t, Bytes>> blocks = {
      {0x18, Font(16, 0, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E")},
      {0x10010, Font(24, 1, "\x82\x6C\x82\x72\x20\x82\x6F\x96\xBE\x92\xA9")},
      {0x10110, Font(12, 1, "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E")},
      {0x110, Bytes(40, 0)},
      {0x210, Bytes(40, 0)},
      {0x310, Bytes(40, 0)},
      {0x20, print},
      {0x40, {100}},
      {0x140, {64}},
      {0x60, MeterTable()},
      {0x160, {0}},
      {0x260, U32s({0})},
      {0xA3, {25, 30, 35, 40, 50, 67, 72, 77, 81, 92, 104, 118, 132, 139, 147, 157, 167, 177}},
      {0xAC, U32s({12500, 9000, 7500, 6250, 5000, 3125})},
      {0x8AC, U32s({5000})},
      {0xAA, {24, 34, 43, 51, 58, 64, 70, 77, 85, 94, 104, 115}},
      {0x10AA, U32s({1200, 1300, 1400, 1500, 1600, 1700})},
      {0x20AA, U32s({1200, 1300, 1400, 1500, 1600, 1700})},
  };
  // Adds four blocks per round with the round number in the low id digits, so 18 + 16 × 4 = 82
  // blocks.
  for (std::uint32_t n = 0; n < 16; ++n) {
    blocks.push_back({0x20110000 + n, {36, 41, 43, 45, 47, 56, 42, 51, 33, 34}});
    blocks.push_back({0x30040000 + n, Frets({55, 50, 45, 40})});
    blocks.push_back({0x30050000 + n, Frets({55, 50, 45, 40, 35})});
    blocks.push_back({0x30060000 + n, Frets({76, 71, 67, 62, 57, 52})});
  }
  Bytes out;
  for (const auto& [id, data] : blocks) {
    Le(out, id, 4);
    Le(out, static_cast<std::uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
  }
  // The list ends with a full eight-byte record of id 0xFF and length 0.
  Le(out, 0xFF, 4);
  Le(out, 0, 4);
  return out;
}

}  // namespace vexil::expected
