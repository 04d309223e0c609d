#pragma once

#include <cstdint>
#include <span>

namespace vexil {

// Version codes of score documents and part files; kVersionRefused for anything this
// library does not convert.
inline constexpr int kVersionRefused = -1;
inline constexpr int kDocVersion21 = 0x10;
inline constexpr int kDocVersion22 = 0x20;
inline constexpr int kDocVersion31 = 0x30;
inline constexpr int kDocVersion40 = 0x40;
inline constexpr int kDocVersion41 = 0x41;
inline constexpr int kDocVersion50 = 0x50;
inline constexpr int kPartVersion22 = 0x20;
inline constexpr int kPartVersion31 = 0x30;

inline constexpr char kMagic41[] = "Vorna ver4.1 Dsc";
inline constexpr char kPartMagic31[] = "Vorna ver3.1 Prt";

// By the first 16 bytes; fewer bytes than that are refused.
int IdentifyDocVersion(std::span<const std::uint8_t> doc);
int IdentifyPartFileVersion(std::span<const std::uint8_t> part);

}  // namespace vexil
