/*
 * Looks up tagged records in one section of the document image and turns them into fonts, tables
 * or positions. Each lookup starts a fresh linear walk from the section start, and nothing is
 * cached. Size-checked getters treat a block that is too short like a missing one. Fonts, fret
 * tables and drum maps then come back as copies with built-in defaults, while the other getters
 * return a position and size, or nothing, and leave the fallback to the caller.
 */
#include "core/doc/header_blocks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/doc/directory.h"

namespace melodar::doc {

Section HeaderBlockSection(const Document& doc) { return EntrySection(doc, kHeaderBlocksEntry); }

// The first record with the id wins; later duplicates are never reached.
std::optional<HeaderBlock> FindHeaderBlock(const Document& doc, uint32_t id) {
  const Section s = HeaderBlockSection(doc);
  // Held in 64 bits because a damaged size near 0xFFFFFFFF would wrap a 32-bit position back into
  // the section.
  uint64_t p = s.begin;
  while (InBounds(s.end, p, 8) && p >= s.begin) {
    const uint32_t rec_id = doc.U32(p);
    const uint32_t size = doc.U32(p + 4);
    // Checked before the id so that a matching record running past the section is reported as not
    // found instead of being returned cut off.
    const bool fits = InBounds(s.end, p + 8, size);
    if (rec_id == id) {
      if (!fits) return std::nullopt;
      return HeaderBlock{rec_id, static_cast<Pos>(p + 8), size};
    }
    // A record that does not fit also stops the walk, because its size is the only way to find the
    // next one.
    if (rec_id == HB_END || !fits) return std::nullopt;
    // The 8-byte record head is always added, so even a zero-sized block moves the walk on. A
    // 40-byte block at 0x3000 leads to 0x3030.
    p += 8 + uint64_t{size};
  }
  return std::nullopt;
}

// A longer block is accepted and keeps its full size, so callers must not assume that size equals
// the minimum.
std::optional<HeaderBlock> FindHeaderBlockOfSize(const Document& doc, uint32_t id, uint32_t min_size) {
  auto b = FindHeaderBlock(doc, id);
  if (!b || b->size < min_size) return std::nullopt;
  return b;
}

// The span points into this record's own array, so it must not outlive the record; calling this on
// a temporary font and keeping the result would dangle. Without a zero byte all 32 bytes are
// returned.
std::span<const uint8_t> FontRecord::FaceBytes() const {
  const auto end = std::find(face.begin(), face.end(), uint8_t{0});
  return {face.data(), static_cast<size_t>(end - face.begin())};
}

// Reads 4 bytes of height, 4 flag bytes and 32 name bytes, 40 in total. The length is not checked
// here; FontOr does that first.
FontRecord ReadFontRecord(const Document& doc, Pos at) {
  FontRecord f;
  f.height = static_cast<int32_t>(doc.U32(at));
  f.bold = doc.U8(uint64_t{at} + 4);
  f.italic = doc.U8(uint64_t{at} + 5);
  f.underline = doc.U8(uint64_t{at} + 6);
  f.strike_out = doc.U8(uint64_t{at} + 7);
  for (uint32_t i = 0; i < kFaceNameSize; ++i) f.face[i] = doc.U8(uint64_t{at} + 8 + i);
  return f;
}

namespace {
// Face names in Shift-JIS: "ＭＳ Ｐ明朝", "ＭＳ Ｐゴシック", "ＭＳ ゴシック".
constexpr std::string_view kFacePMincho = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";
constexpr std::string_view kFacePGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
constexpr std::string_view kFaceGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

// Copies at most 32 bytes into a zeroed array, so shorter names end up zero-padded as in a stored
// record.
FontRecord MakeFont(int32_t height, uint8_t bold, std::string_view face) {
  FontRecord f;
  f.height = height;
  f.bold = bold;
  std::memcpy(f.face.data(), face.data(), std::min(face.size(), f.face.size()));
  return f;
}

// The fallback replaces the whole record; fields of a short block are never mixed with defaults.
FontRecord FontOr(const Document& doc, uint32_t id, FontRecord fallback) {
  auto b = FindHeaderBlockOfSize(doc, id, kFontRecordSize);
  return b ? ReadFontRecord(doc, b->data) : fallback;
}
}  // namespace

FontRecord DefaultTitleFont() { return MakeFont(24, 1, kFacePMincho); }
FontRecord DefaultCreditsFont() { return MakeFont(12, 1, kFacePGothic); }
FontRecord DefaultLyricsFont() { return MakeFont(16, 0, kFaceGothic); }

FontRecord GetTitleFont(const Document& doc) { return FontOr(doc, HB_TITLE_FONT, DefaultTitleFont()); }
FontRecord GetCreditsFont(const Document& doc) { return FontOr(doc, HB_CREDITS_FONT, DefaultCreditsFont()); }
FontRecord GetLyricsFont(const Document& doc) { return FontOr(doc, HB_LYRICS_FONT, DefaultLyricsFont()); }

// The result locates the raw bytes in the image and does not decode them. At least 40 bytes are
// guaranteed when it is present.
std::optional<HeaderBlock> GetLyricistText(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_LYRICIST, kCreditTextSize); }
std::optional<HeaderBlock> GetComposerText(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_COMPOSER, kCreditTextSize); }
std::optional<HeaderBlock> GetArrangerText(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_ARRANGER, kCreditTextSize); }
std::optional<HeaderBlock> GetPrintSettingsBlock(const Document& doc) {
  return FindHeaderBlockOfSize(doc, HB_PRINT_SETTINGS, kPrintSettingsSize);
}
// The minimum size in each getter below is the number of bytes a caller may read without checking
// the size again.
std::optional<HeaderBlock> GetBeamOptions(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_BEAM_OPTIONS, 1); }
std::optional<HeaderBlock> GetTupletStyle(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_TUPLET_STYLE, 4); }
std::optional<HeaderBlock> GetTempoTermTable(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_TEMPO_TERMS, 18); }
std::optional<HeaderBlock> GetMarkTempoTable(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_MARK_TEMPO, 4); }
std::optional<HeaderBlock> GetExpressionSetting(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_EXPRESSION, 1); }
std::optional<HeaderBlock> GetArticulationGateTable(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_ARTIC_GATE, 24); }
std::optional<HeaderBlock> GetBaseVelocity(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_BASE_VELOCITY, 1); }
std::optional<HeaderBlock> GetDynamicsVelocityTable(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_DYN_VELOCITY, 12); }
std::optional<HeaderBlock> GetDynamicsScaleTable1(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_DYN_SCALE_1, 24); }
std::optional<HeaderBlock> GetDynamicsScaleTable2(const Document& doc) { return FindHeaderBlockOfSize(doc, HB_DYN_SCALE_2, 24); }

// Records are grouped by denominator, with room for 4, 8, 16 and 32 numerators: 4 * 18 = 72, 72 +
// 8 * 18 = 216, 216 + 16 * 18 = 504, and 504 + 32 * 18 = 1080, the table size. For 6/8 the result
// is 216 + 5 * 18 = 306. The numerator must be at least 1.
uint32_t MeterRecordOffset(int denominator, int numerator) {
  uint32_t base = 0;
  switch (denominator) {
    case 4: base = 72; break;
    case 8: base = 216; break;
    case 16: base = 504; break;
    default: base = 0; break;
  }
  return base + kMeterRecordSize * static_cast<uint32_t>(numerator - 1);
}

std::optional<Pos> GetMeterRecord(const Document& doc, int denominator, int numerator) {
  // Must come before the offset is computed, where a numerator of 0 would become a huge unsigned
  // value.
  if (numerator < 1) return std::nullopt;
  auto b = FindHeaderBlock(doc, HB_METER_TABLE);
  if (!b) return std::nullopt;
  const uint32_t off = MeterRecordOffset(denominator, numerator);
  // Only the requested record has to fit, so a shortened table still serves its early records; 6/8
  // needs 324 bytes.
  if (!InBounds(b->size, off, kMeterRecordSize)) return std::nullopt;
  return b->data + off;
}

// Returns 0 for a string or fret outside the table. The limit is the table's own string count,
// since unused rows of the array hold zeros.
uint8_t FretTable::Key(int string_index, int fret) const {
  if (string_index < 0 || string_index >= strings || fret < 0 || fret > 31) return 0;
  return keys[static_cast<size_t>(string_index) * 32 + static_cast<size_t>(fret)];
}

// Lines count down from 0x44: 0x44 gives index 0 and 0x3F index 5. Other lines fall outside the
// table and yield 0.
uint8_t FretKey(const FretTable& table, int string_line, int fret) { return table.Key(0x44 - string_line, fret); }

FretTable DefaultFretTable(int strings) {
  static constexpr uint8_t kOpen4[] = {55, 50, 45, 40};
  static constexpr uint8_t kOpen5[] = {55, 50, 45, 40, 35};
  static constexpr uint8_t kOpen6[] = {76, 71, 67, 62, 57, 52};
  // This choice and the string count below must agree, or the loop would read past the end of a
  // shorter open-string array.
  const uint8_t* open = strings == 4 ? kOpen4 : strings == 5 ? kOpen5 : kOpen6;
  FretTable t;
  t.strings = strings == 4 || strings == 5 ? strings : 6;
  // Each fret adds one to the open key: on six strings, index 5 at fret 3 gives 52 + 3 = 55. The
  // highest value is 76 + 31 = 107.
  for (int s = 0; s < t.strings; ++s)
    for (int f = 0; f < 32; ++f) t.keys[static_cast<size_t>(s) * 32 + static_cast<size_t>(f)] = static_cast<uint8_t>(open[s] + f);
  return t;
}

FretTable GetFretTable(const Document& doc, int strings, int part) {
  const int n = strings == 4 || strings == 5 ? strings : 6;
  const uint32_t base = n == 4 ? HB_FRET_TABLE_4 : n == 5 ? HB_FRET_TABLE_5 : HB_FRET_TABLE_6;
  const uint32_t size = 32u * static_cast<uint32_t>(n);
  // Parts are clamped to 1-16, then made zero-based: part 3 with four strings asks for id
  // 0x30040002 and at least 128 bytes.
  auto b = FindHeaderBlockOfSize(doc, base + static_cast<uint32_t>(std::clamp(part, 1, 16) - 1), size);
  if (!b) return DefaultFretTable(n);
  FretTable t;
  t.strings = n;
  for (uint32_t i = 0; i < size; ++i) t.keys[i] = doc.U8(uint64_t{b->data} + i);
  return t;
}

// Works like GetFretTable: the part is clamped, a block under 10 bytes gives the default map, and
// bytes beyond the tenth are ignored.
DrumMap GetDrumMap(const Document& doc, int part) {
  auto b = FindHeaderBlockOfSize(doc, HB_DRUM_MAP + static_cast<uint32_t>(std::clamp(part, 1, 16) - 1), 10);
  if (!b) return kDefaultDrumMap;
  DrumMap m;
  for (uint32_t i = 0; i < m.size(); ++i) m[i] = doc.U8(uint64_t{b->data} + i);
  return m;
}

}  // namespace melodar::doc
