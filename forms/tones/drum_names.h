// The Japanese names of the drum sounds by MIDI key, for the rhythm-notation page: one table
// for every drum set but one, and one for the set that channel 10 selects with program 127.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "forms/tones/fixed_text.h"

namespace melodar::forms {

inline constexpr size_t kDrumNameSize = 26;
// 13 full-width CP932 characters, padded with full-width spaces.
using DrumName = std::array<char, kDrumNameSize>;

template <size_t N>
consteval DrumName MakeDrumName(const char (&text)[N]) {
  return MakeFixedText<kDrumNameSize>(text);
}

struct DrumNameEntry {
  DrumName name;
  uint8_t program;  // of the drum set the table serves; carried along, read nowhere
  uint8_t key;
};

// Entries in ascending key order.
std::span<const DrumNameEntry> StandardDrumNames();    // 61 entries, keys 27-87
std::span<const DrumNameEntry> Program127DrumNames();  // 34 entries

// The index of the first entry with this key.
std::optional<size_t> FindDrumName(std::span<const DrumNameEntry> table, uint8_t key);

}  // namespace melodar::forms
