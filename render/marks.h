// The draw handlers of marks, texts, lyrics, grace notes and repeat signs, and the pass
// state they keep: the running bracket lines of voltas and loop points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/doc/document.h"
#include "core/doc/format.h"
#include "platform/text/doc_text.h"

namespace melodar::render {

class DrawPass;

// Colour bytes of the marks (high nibble: palette index).
inline constexpr uint8_t kRed = 0x20;
inline constexpr uint8_t kGrey = 0x80;

// A horizontal line that runs with the staff lines across system breaks.
struct RunningLine {
  uint8_t on = 0;
  uint8_t active = 0;  // a segment is open
  int32_t start_x = 0, end_x = 0;
  int32_t y = 0;
};

// A glissando run or tremolo strokes waiting for the note they decorate.
struct OrnamentDrawState {
  bool run_pending = false;
  doc::Pos run_ornament = 0;
  int32_t run_first = 0, run_second = 0;  // staff position codes
  doc::Pos run_note = 0;
  bool tremolo_pending = false;
  doc::Pos tremolo_event = 0;
  // Strokes between two columns.
  doc::Pos second_column_start = 0;  // the event after the first column's step
  int32_t tremolo_total = 0;          // both columns' lengths: the value their heads show
  bool tremolo_head_flag = false;     // heads, dots and stems of the columns from the total
  int32_t tremolo_phase = 0;          // 1 once the first column's note was drawn
  int32_t first_stem_x = 0, first_column_x = 0;
  int32_t second_stem_x = 0, second_column_x = 0;
  bool first_stem_down = false, second_stem_down = false;
};

// State of the mark handlers inside one draw pass.
struct MarkPassState {
  RunningLine volta;
  RunningLine loop;
  OrnamentDrawState ornament;
  // Cleared at every staff pass: pending ornaments refer to positions of one stream.
  void ResetSpans() {
    volta = loop = {};
    ornament = {};
  }
};

// Texts of documents decoded for the canvas; the codecs open on first use.
class MarkTextCodecs {
 public:
  // The display bytes of a font of that character set, as the canvas should draw them.
  std::u16string Decode(std::string_view display_bytes, platform::FontCharset charset);

 private:
  std::optional<platform::TextCodec> cp932_, cp1252_;
};

// The character set a stored face name stands for: faces named in Japanese, or by the
// Latin names of the Japanese system faces, are Shift-JIS fonts.
platform::FontCharset FaceCharset(std::string_view face_bytes);

// --- handlers -------------------------------------------------------------------------------
void DrawDynamic(DrawPass& pass, doc::Pos ev);
void DrawOctaveShift(DrawPass& pass, doc::Pos ev);
void DrawArticulation(DrawPass& pass, doc::Pos ev);
void DrawHairpin(DrawPass& pass, doc::Pos ev);
void DrawSlur(DrawPass& pass, doc::Pos ev);
void DrawNavMark(DrawPass& pass, doc::Pos ev);
void DrawRepeatControl(DrawPass& pass, doc::Pos ev);
void DrawPedal(DrawPass& pass, doc::Pos ev);
void DrawTempo(DrawPass& pass, doc::Pos ev);
void DrawRehearsalMark(DrawPass& pass, doc::Pos ev);
void DrawTextMark(DrawPass& pass, doc::Pos ev);
void DrawFreeText(DrawPass& pass, doc::Pos ev);
// The lines of a free text from its anchor: the first line ends at y.
void DrawFreeTextLines(DrawPass& pass, doc::Pos ev, int32_t x, int32_t y);
void DrawSpace(DrawPass& pass, doc::Pos ev);
void DrawMeasureWidthMark(DrawPass& pass, doc::Pos ev);
void DrawOrnament(DrawPass& pass, doc::Pos ev);
void DrawGraceNote(DrawPass& pass, doc::Pos ev);
// Called by the note handlers before a note is drawn: a pending glissando run replaces the
// note (true: draw nothing else of it); pending tremolo strokes cross its stem.
bool DrawPendingRun(DrawPass& pass, doc::Pos note);
void DrawTremoloStrokes(DrawPass& pass, doc::Pos note);
// At every step, tuplet step and tuplet end: the head flag of a two-column tremolo ends with
// the step after its strokes.
void FinishTremoloColumn(DrawPass& pass);
// The value a column's heads show while a two-column tremolo is in force; nothing otherwise.
std::optional<int32_t> TremoloHeadValue(const DrawPass& pass);
// Tablature notes: fret numbers, dots and the value oval of a column of a half note or more.
void DrawTabNote(DrawPass& pass, doc::Pos ev);
void DrawTupletTabNote(DrawPass& pass, doc::Pos ev);
// The oval (and for a breve its thick sides) around the numbers of the column from `column`.
void DrawTabValueMarks(DrawPass& pass, doc::Pos column, int32_t column_x);
// The slash and measure-repeat signs of rest kinds 0x10 and above.
void DrawRepeatSign(DrawPass& pass, doc::Pos ev);

// Pixel width a hairpin or slur spans from its event: steps by the justification of their
// measures plus the fixed widths between.
struct SpanResult {
  int32_t width = 0;
  bool ends_at_step = false;  // the span ends exactly at a step's end
  doc::Pos end = 0;           // the step that ends the span (or the stream end)
  int32_t bars_counted = 0;   // counting bar lines met
};
SpanResult SpanWidth(DrawPass& pass, doc::Pos ev);

// Above-score and below-score colour of navigation marks and repeat controls on this
// staff; nothing where they are not drawn.
std::optional<uint8_t> ScoreMarkColour(const DrawPass& pass);
std::optional<uint8_t> ScoreMarkColourBelow(const DrawPass& pass);

// The running lines follow the staff lines: a segment opens where they start and is drawn
// where they finish.
void StartRunningLines(DrawPass& pass, int32_t x);
void FinishRunningLines(DrawPass& pass, int32_t x);

// Tempo marks: the beats per minute shown after a beat note, 10-999, and the word of a tempo
// mark without one.
int32_t TempoMarkBpm(uint8_t beat, int32_t factor, uint8_t base_tempo);
std::u16string_view TempoTermWord(const doc::Document& doc, int32_t factor, uint8_t base_tempo);

// The bytes a lyric item shows in a font of that character set: two-byte units the font
// cannot show become 0x7F; at most 512 bytes.
std::string MakeLyricDisplayText(std::string_view text, platform::FontCharset charset);

// A lyric-line record (type 0x1000), drawn under the staff it belongs to.
void DrawLyricRecord(DrawPass& pass);

// The text of a chord name (root, accidental, suffix) as the staff's clef names it.
std::string ChordNameText(uint8_t clef, uint8_t step, uint8_t accidental, uint8_t suffix);
// Draws the chord name of an event's bytes 1-3 above the staff.
void DrawChordName(DrawPass& pass, doc::Pos ev);

}  // namespace melodar::render
