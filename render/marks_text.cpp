// Rehearsal marks, text marks, free text and the spacing markers of EV_SPACE and
// EV_MEASURE_WIDTH.
#include <array>
#include <string>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"

namespace melodar::render {

using doc::Pos;
using platform::FontCharset;
using platform::Point;

namespace {

// Sums in 64 bits before Wrap32 narrows the result, so coordinates near the 32-bit limits do not
// run into signed overflow.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

uint8_t TextMarkColour(const DrawPass& pass) { return pass.view.PageLayout() ? kBlack : kBlue; }

// The range of the rehearsal table each letter table (byte 1) reaches.
struct LetterRange {
  int32_t first, count;
};
// Tables 0 and 1 share glyphs 0 to 28, tables 2 and 3 share 29 to 57, and table 4 takes 58 to 71.
// Table 4 with index 13 gives 58 + 13 = 71; index 14 fails the count test.
constexpr std::array<LetterRange, 5> kRehearsalRanges = {{{0, 29}, {0, 29}, {29, 29}, {29, 29}, {58, 14}}};

constexpr size_t kFreeTextLineRoom = 255;
constexpr size_t kFaceNameRoom = 31;  // a face name keeps room for its terminator

// Latin names of the Japanese system faces.
constexpr std::array<std::string_view, 6> kJapaneseLatinFaces = {"MS Gothic", "MS PGothic", "MS UI Gothic",
                                                                  "MS Mincho", "MS PMincho", "Meiryo"};

}  // namespace

// Judges the raw bytes, before any decoding: one byte of 0x80 or above, or an exact,
// case-sensitive match with a listed name, gives ShiftJis. The result later picks the code page of
// the text lines.
FontCharset FaceCharset(std::string_view face) {
  for (const char c : face) {
    if (static_cast<uint8_t>(c) >= 0x80) return FontCharset::ShiftJis;
  }
  for (std::string_view name : kJapaneseLatinFaces) {
    if (face == name) return FontCharset::ShiftJis;
  }
  return FontCharset::Other;
}

std::u16string MarkTextCodecs::Decode(std::string_view bytes, FontCharset charset) {
  // Each codec is built at its first use and kept for later calls; a charset other than ShiftJis
  // goes through code page 1252.
  std::optional<platform::TextCodec>& codec = charset == FontCharset::ShiftJis ? cp932_ : cp1252_;
  if (!codec) {
    codec.emplace(charset == FontCharset::ShiftJis ? platform::LegacyEncoding::Cp932 : platform::LegacyEncoding::Cp1252);
  }
  return codec->DecodeToUtf16(bytes);
}

void DrawRehearsalMark(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const uint8_t table = doc::EventByte(s, ev, 1);
  const uint8_t index = doc::EventByte(s, ev, 2);
  // Letter tables beyond 4 and indexes past their range have no letter.
  if (table >= kRehearsalRanges.size() || index >= kRehearsalRanges[table].count) return;
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  pass.ApplyEventNudge(ev, 3, x, y);
  y = Add(y, -int64_t{pass.U(pass.sm->mark_offset)});
  DrawRehearsalGlyph(pass.canvas, pass.view.zoom, TextMarkColour(pass),
                     RehearsalGlyphFor(kRehearsalRanges[table].first + index), x, y);
}

// Kind 8 is a symbol placed from the staff top itself; kinds 0 to 2 are words set 19000 units plus
// the mark offset higher; other kinds draw nothing. Both paths take their nudge from byte 3.
void DrawTextMark(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  const uint8_t value = doc::EventByte(s, ev, 2);
  int32_t x = pass.PenX();
  if (kind == 8) {
    int32_t y = pass.ctx.staff_top_y;
    pass.ApplyEventNudge(ev, 3, x, y);
    pass.Glyph(TextMarkColour(pass), glyph_row::kTextMarkSymbol, x, y);
    return;
  }
  std::u16string_view word;
  switch (kind) {
    case 0: word = value == 0 ? u"cresc." : u"decresc."; break;
    case 1: word = value == 0 ? u"a tempo" : value == 1 ? u"rit." : u"accel."; break;
    case 2: word = u"slur"; break;
    default: return;
  }
  int32_t y = Add(pass.ctx.staff_top_y, pass.U(-19000 - pass.sm->mark_offset));
  pass.ApplyEventNudge(ev, 3, x, y);
  DrawMarkText(pass.canvas, pass.view.zoom, TextMarkColour(pass), word, x, y);
}

// --- free text ----------------------------------------------------------------------------

namespace {

// Nibble pairs from `at`: each is two data bytes, low nibble first. A pair ends at the
// event's end (the next code byte) or the stream's end.
class NibbleReader {
 public:
  NibbleReader(const doc::StreamView& s, Pos ev, uint32_t at) : s_(s), ev_(ev), i_(at) {}
  std::optional<uint8_t> Next() {
    // Tests the second byte of the pair, so a lone trailing byte yields nothing; i_ then stays put
    // and further calls give nothing too.
    if (!doc::EventHasByte(s_, ev_, i_ + 1)) return std::nullopt;
    const uint8_t lo = doc::EventByte(s_, ev_, i_), hi = doc::EventByte(s_, ev_, i_ + 1);
    i_ += 2;
    // The cast drops the high nibble of the second byte: 0x35 then 0x34 gives 0x340 | 0x05 =
    // 0x345, kept as 0x45.
    return static_cast<uint8_t>((hi << 4) | (lo & 0x0F));
  }
  // Passes over a string ended by the value 0.
  std::string ReadString(size_t keep) {
    std::string out;
    while (const auto v = Next()) {
      if (*v == 0) break;
      // Bytes past the limit are still read, only not stored, which leaves the reader just after
      // the terminator however long the string is.
      if (out.size() < keep) out.push_back(static_cast<char>(*v));
    }
    return out;
  }

 private:
  const doc::StreamView& s_;
  Pos ev_;
  uint32_t i_;
};

struct FreeTextFont {
  platform::FontSpec spec;
  FontCharset charset = FontCharset::Other;
  int32_t line_height = 0;
};

FreeTextFont ReadFreeTextFont(DrawPass& pass, Pos ev, NibbleReader& r) {
  const doc::StreamView& s = pass.stream();
  FreeTextFont f;
  // The low nibble is in byte 10 and the rest in byte 11: values 8 and 1 give (1 << 4) | 8 = 24.
  const int32_t height = (doc::EventByte(s, ev, 11) << 4) | (doc::EventByte(s, ev, 10) & 0x0F);
  f.line_height = NudgeToPixels(pass.view, height);
  f.spec.height = f.line_height;
  f.spec.weight = doc::EventByte(s, ev, 12) == 1 ? 700 : 400;
  f.spec.italic = doc::EventByte(s, ev, 13) != 0;
  f.spec.underline = doc::EventByte(s, ev, 14) != 0;
  f.spec.strike_out = doc::EventByte(s, ev, 15) != 0;
  const std::string face = r.ReadString(kFaceNameRoom);
  f.charset = FaceCharset(face);
  // One code page serves both kinds of name: a name with a byte of 0x80 or above is already
  // classed as ShiftJis, and the others are plain ASCII, which decodes alike there.
  f.spec.face = platform::Utf16ToUtf8(pass.text_codecs.Decode(face, FontCharset::ShiftJis));
  return f;
}

void DrawFreeTextLine(DrawPass& pass, const FreeTextFont& f, const std::string& line, int32_t x, int32_t y) {
  if (line.empty()) return;
  platform::Canvas& c = pass.canvas;
  const platform::FontSpec font = c.GetFont();
  const platform::Rgb colour = c.GetTextColour();
  c.SetFont(f.spec);
  c.SetTextColour({0, 0, 0});
  c.DrawText(x, y, pass.text_codecs.Decode(line, f.charset));
  c.SetFont(font);
  c.SetTextColour(colour);
}

}  // namespace

// Reads the face, a second string that is passed over, and then the text, which runs to the
// event's end. A 0x0D draws the gathered line and steps down; what is left after the loop is drawn
// as the last line.
void DrawFreeTextLines(DrawPass& pass, Pos ev, int32_t x, int32_t y) {
  if (x < -2000) return;
  NibbleReader r(pass.stream(), ev, 16);
  const FreeTextFont f = ReadFreeTextFont(pass, ev, r);
  // A font without height has no lines to stack.
  if (f.line_height <= 0) return;
  // With y at 100 and a line height of 20, the lines stand at 80, 100 and 120.
  y = Add(y, -int64_t{f.line_height});
  r.ReadString(0);
  const bool sjis = f.charset == FontCharset::ShiftJis;
  std::string line;
  for (;;) {
    const std::optional<uint8_t> v = r.Next();
    if (!v) break;
    const uint8_t b = *v;
    if (b == 0x0D) {
      DrawFreeTextLine(pass, f, line, x, y);
      y = Add(y, f.line_height);
      line.clear();
      continue;
    }
    if (platform::IsDocTextTwoByteUnit(b)) {
      // Read before the cases are told apart, so the second byte is used up even where the unit
      // shows as one kUnshownChar, and cannot turn up as a character of its own.
      const std::optional<uint8_t> second = r.Next();
      if (b == platform::kDocTextEscape) {
        // The escape stands for a lone byte: shown as itself where the font has no lead bytes.
        if (sjis) line.push_back(static_cast<char>(platform::kUnshownChar));
        else if (second) line.push_back(static_cast<char>(*second));
      } else if (sjis) {
        // With 254 bytes held only one more fits, and half a character would not decode. The
        // subtraction cannot wrap, as the loop ends once the line reaches 255.
        if (kFreeTextLineRoom - line.size() < 2) break;
        line.push_back(static_cast<char>(b));
        if (second) line.push_back(static_cast<char>(*second));
      } else {
        line.push_back(static_cast<char>(platform::kUnshownChar));
      }
      if (!second) break;
    } else {
      line.push_back(static_cast<char>(b));
    }
    // A full line ends the whole text: it is drawn below, and what follows in the event, later
    // lines included, is not read.
    if (line.size() >= kFreeTextLineRoom) break;
  }
  DrawFreeTextLine(pass, f, line, x, y);
}

void DrawFreeText(DrawPass& pass, Pos ev) {
  // system_number runs one ahead of system_index, so number 3 draws only while the cursor is at
  // index 2.
  if (pass.ctx.system_number - 1 != pass.cursor().system_index) return;
  const uint8_t placement = doc::EventByte(pass.stream(), ev, 1);
  int32_t x = pass.PenX();
  int32_t y = pass.ctx.staff_top_y;
  if (placement == 0) {
    y = Add(y, pass.U(-12000 - pass.sm->mark_offset));
  } else if (placement == 1) {
    y = Add(y, pass.U(26000 + pass.sm->staff_height() + pass.sm->mark_offset));
  } else {
    return;
  }
  pass.ApplyEventNudge(ev, 2, x, y);
  DrawFreeTextLines(pass, ev, x, y);
}

// --- spacing markers ----------------------------------------------------------------------

namespace {

void DrawSpacingMarker(DrawPass& pass) {
  if (pass.view.PageLayout()) return;
  const int32_t t = pass.ctx.staff_top_y;
  const int32_t x = pass.PenX();
  const auto X = [&](int32_t u) { return Add(x, pass.U(u)); };
  const auto Y = [&](int32_t u) { return Add(t, pass.U(u)); };
  auto& pt = pass.ctx.polygon_points;
  pt[0] = {x, t};
  pt[1] = {X(8000), t};
  pt[2] = {X(6000), Y(-2000)};
  pt[3] = {X(6000), Y(-1000)};
  pt[4] = {X(2000), Y(-1000)};
  pt[5] = {X(2000), Y(-2000)};
  const platform::Pen saved = pass.canvas.GetPen();
  pass.canvas.SetPen(platform::Pen{{255, 0, 0}, 1, false});
  pass.FillPolygon(6);
  pass.canvas.SetPen(saved);
}

}  // namespace

void DrawSpace(DrawPass& pass, Pos ev) {
  // The staff lines start or finish at the pen in page layout too; only the marker is left out
  // there.
  if (doc::EventByte(pass.stream(), ev, 1) == 1) pass.StaffLinesStart(pass.PenX());
  else pass.FinishStaffLines(pass.PenX());
  DrawSpacingMarker(pass);
}

void DrawMeasureWidthMark(DrawPass& pass, Pos) { DrawSpacingMarker(pass); }

}  // namespace melodar::render
