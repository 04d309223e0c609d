// The tone names of each sound-module standard: three tables of melodic tones (GS, XG, GM), one
// group per family button of the tone window, and the drum-set lists of the GS and XG drum
// windows. A tone is the triple program, bank MSB, bank LSB. The data is built in and read-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "forms/tones/fixed_text.h"

namespace melodar::forms {

inline constexpr size_t kToneNameSize = 28;
// CP932 bytes, exactly 28, no terminator; padded with full-width or ASCII spaces.
using ToneName = std::array<char, kToneNameSize>;

// From a literal of exactly 28 bytes.
template <size_t N>
consteval ToneName MakeToneName(const char (&text)[N]) {
  return MakeFixedText<kToneNameSize>(text);
}

// 28 bytes of 14 full-width spaces: the name of a tone no table names.
inline constexpr ToneName kBlankToneName = MakeToneName(
    "\201@\201@\201@\201@\201@\201@\201@\201@\201@\201@\201@\201@\201@\201@");

inline std::string_view NameView(const ToneName& name) { return {name.data(), name.size()}; }

struct Tone {
  uint8_t program = 0;
  uint8_t bank_msb = 0;
  uint8_t bank_lsb = 0;
  bool operator==(const Tone&) const = default;
};

struct ToneEntry {
  ToneName name;
  uint8_t program;
  uint8_t bank_msb;
  uint8_t bank_lsb;
  uint8_t test_key;  // sounded when the tone is auditioned
  constexpr Tone tone() const { return {program, bank_msb, bank_lsb}; }
};

// One family: a caption of 24 bytes and a run of the table's entries.
struct ToneGroup {
  std::string_view caption;
  uint16_t first = 0;
  uint16_t count = 0;
};

// GS tables are searched by program and bank MSB, the others by all three bytes.
enum class ToneTableKind : uint8_t { kGs, kXg, kGm };

struct ToneTable {
  ToneTableKind kind;
  std::span<const ToneEntry> entries;  // every group back to back, in group order
  std::span<const ToneGroup> groups;

  size_t GroupCount() const { return groups.size(); }
  // The entries of group g; empty for a group the table lacks.
  std::span<const ToneEntry> Group(size_t g) const {
    if (g >= groups.size()) return {};
    return entries.subspan(groups[g].first, groups[g].count);
  }
};

const ToneTable& GsToneTable();
const ToneTable& XgToneTable();
const ToneTable& GmToneTable();

struct ToneLookup {
  const ToneEntry* entry = nullptr;  // none when nothing matches
  size_t group = 0;
  size_t index = 0;  // inside the group
  ToneName name = kBlankToneName;
  bool found() const { return entry != nullptr; }
};
// The first entry, group by group, whose key matches: program and bank MSB in the GS table,
// all three bytes in the others. Group 0, index 0 and the blank name when none does.
ToneLookup FindToneEntry(const ToneTable& table, const Tone& tone);

struct DrumSetEntry {
  ToneName name;
  uint8_t zero;
  uint8_t bank_msb;
  uint8_t bank_lsb;
  uint8_t program;
  constexpr Tone tone() const { return {program, bank_msb, bank_lsb}; }
};

enum class DrumSetKey : uint8_t { kProgram, kProgramAndBanks };

// A drum list in the order of its window's set grid.
struct DrumSetList {
  std::span<const DrumSetEntry> entries;
  DrumSetKey key;
};

DrumSetList GsDrumSets();   // 26 sets, matched by program
DrumSetList XgDrumKits();   // 9 kits, matched by all three bytes

// The index of the first matching set; 0 when none matches.
size_t MatchDrumSet(const DrumSetList& list, const Tone& tone);

}  // namespace melodar::forms
