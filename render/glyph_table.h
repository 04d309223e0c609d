// The music symbols by slot: which SMuFL glyphs of the music font (Bravura)
// each slot draws and where they stand relative to the drawing point.
//
// Offsets are ScoreUnits (a staff space is 6000, Bravura's em four spaces).
// dy is the distance from the drawing point down to the glyph baseline
// (the SMuFL origin): glyphs that sit on a staff position (clefs, rests,
// heads, accidentals, digits) put their origin where the handlers' drawing
// point and their SMuFL placement say; marks above and below the staff put
// the top of their ink at the drawing point.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace melodar::render {

using GlyphSlot = int32_t;
inline constexpr GlyphSlot kGlyphSlotCount = 337;

enum class GlyphSize : uint8_t {
  Normal,
  Cue,  // drawn from a smaller instance of the music font (small notes, grace accidentals)
};

struct GlyphDef {
  int32_t dx;      // x offset of the glyphs from the drawing point
  int32_t dy;      // y offset of the glyph baseline from the drawing point
  int32_t width;   // nominal width (the drawn width is measured)
  int32_t height;  // nominal height
  std::u16string_view glyphs;  // SMuFL code points, at most 11; may be empty
  GlyphSize size;
  int8_t quarter_turns;        // the glyphs turned by this many quarter turns counter-clockwise
  std::string_view text_before;  // words in the mark-text font before the glyphs (or in their place)
  std::string_view text_after;   // words in the mark-text font after the glyphs
};

// The cue instance is this fraction of the normal em.
inline constexpr int32_t kCueSizeNumerator = 3;
inline constexpr int32_t kCueSizeDenominator = 4;

// The record of a slot; slots that share a record return the same object.
// A slot outside 0 .. kGlyphSlotCount - 1 returns an empty record that draws nothing.
const GlyphDef& GlyphDefFor(GlyphSlot slot);

// Slot ranges the handlers index into (first slot of each row).
namespace glyph_row {
inline constexpr GlyphSlot kNavigationMarks = 0;
inline constexpr GlyphSlot kRepeatControls = 36;
inline constexpr GlyphSlot kPedalMarks = 63;
inline constexpr GlyphSlot kDynamics = 66;
inline constexpr GlyphSlot kOctaveShifts = 96;
inline constexpr GlyphSlot kArticulations = 116;
inline constexpr GlyphSlot kOrnaments = 136;
inline constexpr GlyphSlot kRepeatSignDot = 145;
inline constexpr GlyphSlot kTempoNoteValues = 146;
inline constexpr GlyphSlot kTextMarkSymbol = 156;
inline constexpr GlyphSlot kClefs = 157;
inline constexpr GlyphSlot kChangeClefs = 164;
inline constexpr GlyphSlot kTimeSymbols = 171;
inline constexpr GlyphSlot kTabTimeSymbols = 173;
inline constexpr GlyphSlot kTimeDigits = 175;
inline constexpr GlyphSlot kBracketTop = 185;
inline constexpr GlyphSlot kBracketBottom = 186;
inline constexpr GlyphSlot kRepeatBarDot = 187;
inline constexpr GlyphSlot kRests = 188;
inline constexpr GlyphSlot kTabRests = 197;
inline constexpr GlyphSlot kAccidentals = 206;
inline constexpr GlyphSlot kDots = 216;
inline constexpr GlyphSlot kNoteHeads = 218;
inline constexpr GlyphSlot kPercussionHeads = 226;
inline constexpr GlyphSlot kFlagsUp = 234;
inline constexpr GlyphSlot kFlagsDown = 239;
inline constexpr GlyphSlot kStemEndMarks = 244;
inline constexpr GlyphSlot kTempoDigits = 250;
inline constexpr GlyphSlot kMeasureDigits = 260;
inline constexpr GlyphSlot kRepeatDigits = 270;
inline constexpr GlyphSlot kTupletNumbers = 280;
inline constexpr GlyphSlot kFretDigits = 313;
inline constexpr GlyphSlot kTabClefs = 323;
inline constexpr GlyphSlot kGraceNotes = 326;
inline constexpr GlyphSlot kGraceAccidentals = 331;
}  // namespace glyph_row

// Stems are this wide on every staff.
inline constexpr int32_t kStemWidthUnits = 500;

// The up-stem flags are drawn at a point a filled head's width left of the stem's right edge;
// their measured x offset adds that width less the stem's, so that the flag's stem anchor
// meets the stem's left edge as the stem is drawn, at every zoom.
constexpr bool HangsFromUpStem(GlyphSlot slot) { return slot >= glyph_row::kFlagsUp && slot < glyph_row::kFlagsDown; }

// Rehearsal letters: drawn in the rehearsal face, not from the music font.
struct RehearsalGlyph {
  int32_t dx;
  int32_t dy;
  int32_t width;
  int32_t height;
  std::string_view text;
};
inline constexpr int32_t kRehearsalGlyphCount = 72;
// Entry of the rehearsal table; an index outside 0 .. 71 returns an empty record.
const RehearsalGlyph& RehearsalGlyphFor(int32_t index);

}  // namespace melodar::render
