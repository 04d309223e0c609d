/*
 * Builds the header blocks a score gets by default, from constant tables and computed records, and
 * collects them in a PropBag under their HB_ ids. Separate adders cover the fonts, the
 * document-wide settings and the per-part drum and fret tables; AddAllDefaultBlocks runs them in
 * that order, and WriteHeaderBlockSection puts the filled bag into an OutputWriter. Wider integers
 * go through PutU16 and PutU32, which fixes their stored order as little-endian on any machine.
 * Only the print settings come from the caller.
 */
#include "vexil/default_header_blocks.h"

#include <algorithm>
#include <span>
#include <utility>
#include <string_view>

#include "core/doc/header_blocks.h"
#include "vexil/byte_io.h"

namespace vexil {
namespace {

using namespace melodar::doc;


constexpr std::uint8_t kTempoTerms[18] = {25, 30, 35, 40, 50, 67, 72, 77, 81,
                                          92, 104, 118, 132, 139, 147, 157, 167, 177};
constexpr std::uint32_t kArticGate[6] = {12500, 9000, 7500, 6250, 5000, 3125};
constexpr std::uint8_t kDynVelocity[12] = {24, 34, 43, 51, 58, 64, 70, 77, 85, 94, 104, 115};
constexpr std::uint32_t kDynScale[6] = {1200, 1300, 1400, 1500, 1600, 1700};
// Meter records: 9 u16, the measure length then the beat-group boundaries.
constexpr int kMeterWords = 9;
// The numerators in kMeterGroups add up to this, 4 + 8 + 16 + 32 = 60. MeterTable writes one
// record per numerator without checking the bound, so the two must change together.
constexpr int kMeterRecords = 60;
struct MeterGroup {
  std::uint16_t denominator;
  std::uint16_t numerators;
};
constexpr MeterGroup kMeterGroups[] = {{2, 4}, {4, 8}, {8, 16}, {16, 32}};

// Beats per group for a numerator; an empty list means the one-beat placeholder.
constexpr std::array<std::uint8_t, 4> BeatGroups(int numerator) {
  // The sizes in a list add up to the numerator. A shorter list ends at its first zero, but 12
  // fills all four places, so a reader must also stop at the array's end.
  switch (numerator) {
    case 5: return {3, 2};
    case 6: return {3, 3};
    case 7: return {3, 4};
    case 8: return {3, 3, 2};
    case 9: return {3, 3, 3};
    case 12: return {3, 3, 3, 3};
    default: return {};
  }
}

// Records are ordered by denominator, then by numerator from 1, 18 bytes apart: 6/8 is record 4 +
// 8 + 5 = 17, at byte 306. Lengths count 128 to the whole note, so an eighth is 16 and 6/8 becomes
// 96, 0, 48, 96 with the remaining words zero.
std::array<std::uint8_t, kMeterRecords * kMeterWords * 2> MeterTable() {
  std::array<std::uint8_t, kMeterRecords * kMeterWords * 2> table{};
  std::size_t at = 0;
  for (const MeterGroup& g : kMeterGroups) {
    const std::uint16_t beat = 128 / g.denominator;
    for (int n = 1; n <= g.numerators; ++n, at += kMeterWords * 2) {
      std::array<std::uint16_t, kMeterWords> rec{};
      int w = 0;
      // Up to four beats, every beat is its own group: 3/4 gives 96, 0, 32, 64, 96.
      if (n <= 4) {
        rec[w++] = static_cast<std::uint16_t>(beat * n);
        for (int b = 0; b <= n; ++b) rec[w++] = static_cast<std::uint16_t>(beat * b);
      } else if (std::array<std::uint8_t, 4> groups = BeatGroups(n); groups[0] != 0) {
        rec[w++] = static_cast<std::uint16_t>(beat * n);
        rec[w++] = 0;
        int sum = 0;
        for (std::uint8_t size : groups) {
          if (size == 0) break;
          sum += size;
          rec[w++] = static_cast<std::uint16_t>(beat * sum);
        }
      } else {
        // For a numerator without a grouping the stored length is one beat, not the whole measure:
        // 10/8 gives 16, 0, 16.
        rec = {beat, 0, beat};
      }
      for (int k = 0; k < kMeterWords; ++k) PutU16(table, at + 2 * k, rec[k]);
    }
  }
  return table;
}

template <std::size_t N>
std::array<std::uint8_t, 4 * N> U32Array(const std::uint32_t (&values)[N]) {
  std::array<std::uint8_t, 4 * N> out{};
  for (std::size_t k = 0; k < N; ++k) PutU32(out, 4 * k, values[k]);
  return out;
}

std::span<const std::uint8_t> Bytes(const auto& a) { return std::span<const std::uint8_t>(a); }

}  // namespace

PrintSettingsBlock DefaultPrintSettings() {
  PrintSettingsBlock p{};
  p[0x10] = 0;  // title printed
  p[0x11] = 1;  // part numbers not printed
  p[0x12] = 0;  // page numbers printed
  p[0x13] = 1;  // measure numbers not printed
  p[0x14] = 3;  // 100 %
  // This field takes 0x15 to 0x18, unaligned, and the last one ends at 0x1D, the final byte of the
  // block.
  PutU32(p, 0x15, 4);
  p[0x19] = 0;
  PutU32(p, 0x1A, 2);
  return p;
}

// The defaults equal the program's fallbacks for missing blocks, so a built document reads
// the same with or without them.
void AddFontBlocks(PropBag& bag) {
  const std::pair<std::uint32_t, FontRecord> fonts[] = {
      {HB_LYRICS_FONT, DefaultLyricsFont()}, {HB_TITLE_FONT, DefaultTitleFont()}, {HB_CREDITS_FONT, DefaultCreditsFont()}};
  for (const auto& [id, f] : fonts) {
    std::array<std::uint8_t, kFontRecordSize> rec{};
    PutU32(rec, 0, static_cast<std::uint32_t>(f.height));
    rec[4] = f.bold;
    rec[5] = f.italic;
    rec[6] = f.underline;
    rec[7] = f.strike_out;
    // The copy has no bound of its own: the face must fit in kFontRecordSize - 8 bytes. Whatever
    // it leaves over stays zero.
    std::copy(f.face.begin(), f.face.end(), rec.begin() + 8);
    bag.Append(PropItem(id, rec));
  }
}

void AddDocDefaultBlocks(PropBag& bag, const PrintSettingsBlock& print) {
  const std::array<std::uint8_t, 40> empty_text{};
  for (std::uint32_t id : {HB_LYRICIST, HB_COMPOSER, HB_ARRANGER}) bag.Append(PropItem(id, empty_text));
  bag.Append(PropItem(HB_PRINT_SETTINGS, print));
  const std::uint8_t expression[] = {100};
  const std::uint8_t base_velocity[] = {64};
  const std::uint8_t beam_options[] = {0};
  const std::uint32_t tuplet_style[] = {0};
  const std::uint32_t mark_tempo[] = {5000};
  bag.Append(PropItem(HB_EXPRESSION, expression));
  bag.Append(PropItem(HB_BASE_VELOCITY, base_velocity));
  bag.Append(PropItem(HB_METER_TABLE, MeterTable()));
  bag.Append(PropItem(HB_BEAM_OPTIONS, beam_options));
  bag.Append(PropItem(HB_TUPLET_STYLE, U32Array(tuplet_style)));
  bag.Append(PropItem(HB_TEMPO_TERMS, kTempoTerms));
  bag.Append(PropItem(HB_ARTIC_GATE, U32Array(kArticGate)));
  bag.Append(PropItem(HB_MARK_TEMPO, U32Array(mark_tempo)));
  bag.Append(PropItem(HB_DYN_VELOCITY, kDynVelocity));
  bag.Append(PropItem(HB_DYN_SCALE_1, U32Array(kDynScale)));
  bag.Append(PropItem(HB_DYN_SCALE_2, U32Array(kDynScale)));
}

void AddPartBlocks(PropBag& bag) {
  // Each entry is the id for part 0; later parts count up from it, so the bases must lie at least
  // kPartCount apart.
  constexpr std::pair<std::uint32_t, int> kFretBlocks[] = {{HB_FRET_TABLE_4, 4}, {HB_FRET_TABLE_5, 5}, {HB_FRET_TABLE_6, 6}};
  for (std::uint32_t part = 0; part < kPartCount; ++part) {
    bag.Append(PropItem(HB_DRUM_MAP + part, kDefaultDrumMap));
    for (const auto& [id, strings] : kFretBlocks) {
      const FretTable table = DefaultFretTable(strings);
      // Only the rows in use are stored, 32 bytes per string: 128, 160 or 192 bytes.
      bag.Append(PropItem(id + part, Bytes(table.keys).first(static_cast<std::size_t>(strings) * 32)));
    }
  }
}

void AddAllDefaultBlocks(PropBag& bag, const PrintSettingsBlock& print) {
  AddFontBlocks(bag);
  AddDocDefaultBlocks(bag, print);
  AddPartBlocks(bag);
}

std::optional<std::uint32_t> WriteHeaderBlockSection(const PrintSettingsBlock& print, OutputWriter& out) {
  PropBag bag;
  AddAllDefaultBlocks(bag, print);
  // Checked before Claim, so a section that does not fit leaves the writer's position alone.
  if (bag.Size() > out.room()) return std::nullopt;
  return bag.Write(out.Claim(bag.Size()));
}

}  // namespace vexil
