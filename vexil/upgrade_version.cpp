/*
 * Recognises a document or part file by comparing its first 16 bytes with a table of magics and
 * returning the matching entry's code. Input that is too short or matches nothing gives
 * kVersionRefused.
 */
#include "vexil/upgrade_version.h"

#include <algorithm>
#include <string_view>

namespace vexil {
namespace {

struct VersionMagic {
  std::string_view magic;  // 16 bytes
  int code;
};

// Tried in this order; the first equal magic decides.
constexpr VersionMagic kDocVersionTable[] = {
    {std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), kVersionRefused},
    {"Pelto ver1.0 Dsc", kVersionRefused},
    {"Vorna ver1.2 Dsc", kVersionRefused},
    {"Vorna ver2.1 Dsc", kDocVersion21},
    {"Vorna ver2.2 Dsc", kDocVersion22},
    {"Vorna ver3.1 Dsc", kDocVersion31},
    {"Vorna ver4.0 Dsc", kDocVersion40},
    {"Vorna ver4.1 Dsc", kDocVersion41},
    {"Vorna ver5.0 Dsc", kDocVersion50},
};

// Part codes share values with document codes (both 2.2 codes are 0x20), so a caller must remember
// which of the two functions gave the code.
constexpr VersionMagic kPartFileVersionTable[] = {
    {"Vorna ver2.2 Prt", kPartVersion22},
    {"Vorna ver3.1 Prt", kPartVersion31},
};

template <std::size_t N>
int Identify(const VersionMagic (&table)[N], std::span<const std::uint8_t> bytes) {
  // Must come before the comparison, which reads 16 bytes from the input without checking its
  // length.
  if (bytes.size() < 16) return kVersionRefused;
  for (const VersionMagic& v : table)
    if (std::equal(v.magic.begin(), v.magic.end(), bytes.begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
      return v.code;
  return kVersionRefused;
}

}  // namespace

int IdentifyDocVersion(std::span<const std::uint8_t> doc) { return Identify(kDocVersionTable, doc); }
int IdentifyPartFileVersion(std::span<const std::uint8_t> part) { return Identify(kPartFileVersionTable, part); }

}  // namespace vexil
