// The header-block list (the section of head entry 3): tagged blocks {u32 id, u32 size, data}
// ended by id 0xFF, and the getters with the program's built-in fallbacks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/section.h"

namespace melodar::doc {

struct HeaderBlock {
  uint32_t id = 0;
  Pos data = 0;  // position of the data in the image
  uint32_t size = 0;
};

// The section the list lives in: always that of head entry 3 (document offset 0x70).
Section HeaderBlockSection(const Document& doc);

// Walks the list; the id is compared before the end test, so id 0xFF finds the end record.
// The walk never leaves the section: a record that does not fit ends it with not found.
std::optional<HeaderBlock> FindHeaderBlock(const Document& doc, uint32_t id);
// A block with at least `min_size` bytes of data, or not found.
std::optional<HeaderBlock> FindHeaderBlockOfSize(const Document& doc, uint32_t id, uint32_t min_size);

inline constexpr uint32_t kFontRecordSize = 40;
inline constexpr uint32_t kFaceNameSize = 32;

struct FontRecord {
  int32_t height = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strike_out = 0;
  std::array<uint8_t, kFaceNameSize> face{};  // Shift-JIS, zero-padded, maybe unterminated

  int Weight() const { return bold == 1 ? 700 : 400; }
  // The face name's bytes up to its terminator or the field's end.
  std::span<const uint8_t> FaceBytes() const;
  bool operator==(const FontRecord&) const = default;
};

FontRecord ReadFontRecord(const Document& doc, Pos at);

FontRecord GetTitleFont(const Document& doc);
FontRecord GetCreditsFont(const Document& doc);
FontRecord GetLyricsFont(const Document& doc);
// The built-in fonts used when a document has no block.
FontRecord DefaultTitleFont();
FontRecord DefaultCreditsFont();
FontRecord DefaultLyricsFont();

inline constexpr uint32_t kCreditTextSize = 40;
std::optional<HeaderBlock> GetLyricistText(const Document& doc);
std::optional<HeaderBlock> GetComposerText(const Document& doc);
std::optional<HeaderBlock> GetArrangerText(const Document& doc);

inline constexpr uint32_t kPrintSettingsSize = 30;
std::optional<HeaderBlock> GetPrintSettingsBlock(const Document& doc);
std::optional<HeaderBlock> GetBeamOptions(const Document& doc);
std::optional<HeaderBlock> GetTupletStyle(const Document& doc);
std::optional<HeaderBlock> GetTempoTermTable(const Document& doc);
std::optional<HeaderBlock> GetMarkTempoTable(const Document& doc);
std::optional<HeaderBlock> GetExpressionSetting(const Document& doc);
std::optional<HeaderBlock> GetArticulationGateTable(const Document& doc);
std::optional<HeaderBlock> GetBaseVelocity(const Document& doc);
std::optional<HeaderBlock> GetDynamicsVelocityTable(const Document& doc);
std::optional<HeaderBlock> GetDynamicsScaleTable1(const Document& doc);
std::optional<HeaderBlock> GetDynamicsScaleTable2(const Document& doc);

inline constexpr uint32_t kMeterRecordSize = 18;
inline constexpr uint32_t kMeterTableSize = 1080;
// Byte offset of a meter record inside the meter table block; denominators other than
// 2, 4, 8 and 16 use the group of 2.
uint32_t MeterRecordOffset(int denominator, int numerator);
// Position of the record's first word; not found when the block is missing or the record
// lies outside it.
std::optional<Pos> GetMeterRecord(const Document& doc, int denominator, int numerator);

// Fret tables: one row of 32 keys per string, string 1 (the highest) first.
struct FretTable {
  int strings = 0;
  std::array<uint8_t, 6 * 32> keys{};
  uint8_t Key(int string_index, int fret) const;  // string index 0 = string 1
};
FretTable GetFretTable(const Document& doc, int strings, int part);  // strings 4-6, part 1-16
FretTable DefaultFretTable(int strings);
// The key a tablature note plays: string line L (0x44 first string), fret f.
uint8_t FretKey(const FretTable& table, int string_line, int fret);

using DrumMap = std::array<uint8_t, 10>;
DrumMap GetDrumMap(const Document& doc, int part);  // part 1-16
inline constexpr DrumMap kDefaultDrumMap = {36, 41, 43, 45, 47, 56, 42, 51, 33, 34};

}  // namespace melodar::doc
