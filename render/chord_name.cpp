// Chord names (root, accidental, suffix) written above the staff in the mark-text font.
#include <array>
#include <string_view>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"

namespace melodar::render {

namespace {

constexpr std::array<char, 7> kChordRootLetters = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
constexpr std::array<std::string_view, 4> kChordAccidentalTexts = {"", "#", "b", "h"};
constexpr std::array<std::string_view, 16> kChordSuffixTexts = {
    "M", "M6", "7", "M7", "7b5", "7#5", "aug", "sus4", "m", "m6", "m7", "mM7", "m7b5", "dim7", "mb5", "7sus4"};
// Staff steps by clef 0-6 that move the treble clef's degrees.
constexpr std::array<int32_t, 7> kClefKeyOffsets = {0, -5, -3, -1, 1, -4, -2};

}  // namespace

std::string ChordNameText(uint8_t clef, uint8_t step, uint8_t accidental, uint8_t suffix) {
  // No clef yet reads as the treble clef; the change form names the same clef.
  const size_t c = clef == kNone8 ? 0 : clef & 7;
  const int32_t offset = c < kClefKeyOffsets.size() ? kClefKeyOffsets[c] : 0;
  const int32_t d = (((static_cast<int32_t>(step & 0x7F) - offset - 23) % 7) + 7) % 7;
  std::string text(1, kChordRootLetters[static_cast<size_t>(d)]);
  text += kChordAccidentalTexts[accidental & 3];
  text += kChordSuffixTexts[suffix & 0x0F];
  return text;
}

void DrawChordName(DrawPass& pass, doc::Pos ev) {
  const doc::StreamView& s = pass.stream();
  const std::string text = ChordNameText(pass.cursor().clef, doc::EventByte(s, ev, 1), doc::EventByte(s, ev, 2),
                                         doc::EventByte(s, ev, 3));
  DrawMarkText(pass.canvas, pass.view.zoom, kBlack, platform::Utf8ToUtf16(text), pass.PenX(),
               Wrap32(int64_t{pass.ctx.staff_top_y} + pass.U(-19000)));
}

}  // namespace melodar::render
