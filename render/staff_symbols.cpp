// Clefs, key accidentals, time signatures, bar lines with their connections, measure numbers,
// repeat dots, braces and brackets.
#include <algorithm>
#include <array>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/note_drawing.h"
#include "render/staff_records.h"

namespace melodar::render {

using doc::Pos;
using platform::Point;

namespace {

// left and right are offsets from the bar's x. top_ext and bottom_ext move the ends away from the
// staff's own top and bottom, with a negative top_ext reaching higher, so 0 in both gives a plain
// stroke of full height.
struct BarRect {
  int32_t left, top_ext, right, bottom_ext;
};
struct BarShape {
  int count;
  std::array<BarRect, 3> rects;
};

// Rectangles in score units from the bar event's x, by form.
constexpr std::array<BarShape, 11> kBarShapeTable = {{
    {1, {{{11000, 0, 11999, 0}}}},                                               // opening
    {2, {{{11000, 0, 11999, 0}, {6000, -3000, 9499, 3000}}}},                     // bracket opening
    {1, {{{11000, 0, 11999, 0}}}},                                               // single
    {2, {{{12000, 0, 12999, 0}, {10000, 0, 10999, 0}}}},                          // double
    {2, {{{12500, 0, 14999, 0}, {10000, 0, 10999, 0}}}},                          // final
    {2, {{{8000, 0, 10499, 0}, {12000, 0, 12999, 0}}}},                           // repeat start
    {2, {{{14500, 0, 16999, 0}, {12000, 0, 12999, 0}}}},                          // repeat end
    {3, {{{9000, 0, 9999, 0}, {11000, 0, 12999, 0}, {14000, 0, 14999, 0}}}},      // repeat end and start
    {2, {{{4000, 0, 6499, 0}, {8000, 0, 8999, 0}}}},                              // mid-measure repeat start
    {2, {{{10500, 0, 12999, 0}, {8000, 0, 8999, 0}}}},                            // mid-measure repeat end
    {3, {{{5000, 0, 5999, 0}, {7000, 0, 8999, 0}, {10000, 0, 10999, 0}}}},        // mid-measure end and start
}};

struct OutlinePoint {
  int32_t x, y;
};

// A brace 74000 units tall: a start point, then eight cubic segments.
constexpr std::array<OutlinePoint, 25> kBraceOutline = {{
    {8000, 0},     {3000, 4000},  {3000, 11000}, {5000, 19000}, {7000, 27000}, {7000, 34000}, {0, 37000},
    {7000, 40000}, {7000, 47000}, {5000, 55000}, {3000, 63000}, {3000, 70000}, {8000, 74000}, {1000, 69000},
    {1000, 62000}, {3000, 54000}, {5000, 46000}, {5000, 39000}, {0, 37000},    {5000, 35000}, {5000, 28000},
    {3000, 20000}, {1000, 12000}, {1000, 5000},  {8000, 0},
}};

// A bracket: six cubic segments; points 5 to 13 are measured from the bottom of the span.
constexpr std::array<OutlinePoint, 19> kBracketOutline = {{
    {14000, -10000}, {12000, -5000}, {9000, -4000}, {8000, -3000}, {8000, 0},      {8000, 0},   {8000, 3000},
    {9000, 4000},    {12000, 5000},  {14000, 10000}, {11000, 7000}, {9000, 6000}, {6000, 5000}, {6000, 0},
    {6000, 0},       {6000, -5000},  {9000, -6000},  {11000, -7000}, {14000, -10000},
}};

// Distance in score units from a staff's top to where a brace or bracket ends on it. A tab staff
// takes 8000 units for one gap less than the low digit of its type: 4 gives 3 * 8000 = 24000.
// Other low digits get 40000.
int32_t StaffDepthUnits(uint16_t type) {
  if (doc::IsTabStaffType(type)) {
    switch (type & 0x0F) {
      case 3: return 16000;
      case 4: return 24000;
      case 5: return 32000;
      default: return 40000;
    }
  }
  return (type & 0x0F) == 5 ? 24000 : 6000;
}

}  // namespace

// --- shapes -------------------------------------------------------------------------------

DrawPass::Connections DrawPass::BarConnections(uint8_t bits) const {
  // Finds how many pixels a bar line reaches beyond its staff so that it meets its neighbours. The
  // two bits mean 0 for no connection, 1 for down, 2 for both ways and 3 for up. Both results stay
  // as Connections sets them when a side is not connected.
  Connections c;
  const bool up = bits == 2 || bits == 3;
  const bool down = bits == 1 || bits == 2;
  // On a page the first staff and overlay staves get no upward reach.
  if (up && !(view.PageLayout() && (ctx.overlay_staff || ctx.first_staff))) {
    if (InFirstRow() || ctx.compact_staff) c.up = VerticalUnitsToPixels(view, DefaultStaffHeight(staff_type));
  }
  if (down && !(view.PageLayout() && ctx.last_staff_no_overlay)) {
    // The way down starts with this record's own height and adds the lyric, channel and empty
    // records before the next staff. Hidden parts are left out by the walk, and records of other
    // types add nothing.
    int64_t h = VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, ctx.staff_entry));
    for (Pos e = NextVisibleEntry(view, ctx.staff_entry); e < doc::kEndEntry; e = NextVisibleEntry(view, e)) {
      const uint16_t t = doc::EntryType(doc, e);
      if (doc::IsStaffType(t)) break;
      if (t == doc::SEC_LYRIC_LINE || t == doc::SEC_CHANNEL_EVENTS || t == doc::SEC_EMPTY) {
        h += VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, e));
      }
    }
    // The stroke already covers the staff itself, so the staff height and one line thickness come
    // off again. A negative rest would shorten the bar, hence the clamp to 0.
    h -= int64_t{U(sm->staff_height())} + U(sm->line_thickness());
    c.down = h > 0 ? Wrap32(h) : 0;
  }
  return c;
}

// The form's numeric value is the index into kBarShapeTable, so the order of the table and of the
// enum must change together.
void DrawPass::DrawBarShape(BarForm form, int32_t x, Connections c) {
  const BarShape& shape = kBarShapeTable[static_cast<size_t>(form)];
  for (int i = 0; i < shape.count; ++i) {
    const BarRect& r = shape.rects[static_cast<size_t>(i)];
    // The sums are made in 64 bits and wrapped once at the end. c.up and c.down are already pixels
    // and must not go through U.
    const int64_t top = int64_t{ctx.staff_top_y} + U(r.top_ext - sm->mark_offset) - c.up;
    const int64_t bottom = int64_t{ctx.staff_top_y} + U(r.bottom_ext + sm->staff_height()) +
                           U(500 + sm->mark_offset) + c.down;
    FillRect(Wrap32(int64_t{x} + U(r.left)), Wrap32(top), Wrap32(int64_t{x} + U(r.right)), Wrap32(bottom));
  }
}

void DrawPass::DrawRepeatDots(int32_t x) {
  Glyph(kBlack, glyph_row::kRepeatBarDot, x, ctx.staff_top_y + U(sm->repeat_dot_upper));
  Glyph(kBlack, glyph_row::kRepeatBarDot, x, ctx.staff_top_y + U(sm->repeat_dot_lower));
}

// Reads byte 0x0E of the section that belongs to the first directory entry. The result is empty
// when that section is too short to hold the byte.
std::optional<uint8_t> DrawPass::MeasureNumberBase() const {
  const doc::Section song = doc::EntrySection(doc, doc::kDirOffset);
  const uint64_t at = uint64_t{song.begin} + 0x0E;
  return song.Contains(at) ? std::optional<uint8_t>(doc.U8(at)) : std::nullopt;
}

void DrawPass::DrawMeasureNumber(NumberPlace place, uint8_t b1, int32_t pen_x) {
  // Connection bits 2 and 3 reach up to the staff above, so a number here would land in the joined
  // bars.
  if (view.hide_measure_numbers || ctx.overlay_staff || !InFirstRow() || (b1 & 3) > 1) return;
  int64_t m = walk->cursor().measure_count;
  // A missing base counts as 0. With measure_count 4, a base of 1 keeps 4 and any other base gives
  // 5.
  if (MeasureNumberBase().value_or(0) != 1) m += 1;
  int32_t anchor = 0;
  const bool counting = !doc::IsNonCountingBarLine(b1) && (b1 & 0x7C) != 0x78;
  // Placement 1 puts the number at the counting bar that closes a measure and leaves opening bars
  // without one. The other placements put it after the opening bar, or after a counting bar within
  // the system with one added: where placement 1 shows 5, they show 6. In those, a system end bar
  // gets no number.
  if (header.measure_number_placement == 1) {
    if (place == NumberPlace::Opening || !counting) return;
    anchor = pen_x + U(8000);
  } else if (place == NumberPlace::Opening) {
    anchor = pen_x + U(24000);
  } else if (place == NumberPlace::Counting && counting) {
    m += 1;
    anchor = pen_x + U(24000);
  } else {
    return;
  }
  // The digits are drawn from an unsigned value, so zero and negative numbers have to stop here.
  if (m <= 0) return;
  DigitsRightAligned(kBlack, glyph_row::kMeasureDigits, static_cast<uint32_t>(m), anchor,
                     ctx.staff_top_y + U(-4000 - sm->mark_offset));
}

// The low byte of span is the number of staves to cover and the high byte is 1 for a bracket;
// other values give a brace. The height runs from this staff's top to the bottom of the last
// covered staff, in pixels.
void DrawPass::DrawBraceShape(uint16_t span, int32_t x) {
  const int n = span & 0xFF;
  const bool bracket = (span >> 8) == 1;
  // On a one-line staff the shape starts 6000 units higher. The same lift is added to the height,
  // so the bottom end stays where it was.
  const int32_t lift = IsOneLine() ? U(6000) : 0;
  const int32_t top = ctx.staff_top_y - lift;
  // The n-th staff record from this one (overlays do not count), or the last one there is.
  Pos last = ctx.staff_entry;
  int counted = 1;
  // A count of 0 or 1 skips the loop, and the shape covers this staff alone.
  for (Pos e = NextVisibleEntry(view, ctx.staff_entry); counted < n && e < doc::kEndEntry; e = NextVisibleEntry(view, e)) {
    const uint16_t t = doc::EntryType(doc, e);
    if (doc::IsStaffType(t) && !doc::IsOverlayType(t)) {
      last = e;
      ++counted;
    }
  }
  const int64_t h = int64_t{StaffRecordTopY(last).y} - StaffRecordTopY(ctx.staff_entry).y +
                    U(StaffDepthUnits(doc::EntryType(doc, last))) + lift;
  // The brace below divides by h, so a zero height must not get through.
  if (h <= 0 || h > INT32_MAX) return;
  platform::Path path;
  int32_t max_x = INT32_MIN, max_y = INT32_MIN;
  std::array<Point, 25> pts{};
  size_t count = 0;
  if (bracket) {
    for (size_t i = 0; i < kBracketOutline.size(); ++i) {
      const auto& p = kBracketOutline[i];
      // Only the straight sides stretch with the span; the hooks at both ends keep their size.
      const int64_t y = int64_t{top} + U(p.y) + (i >= 5 && i <= 13 ? h : 0);
      pts[count++] = {Wrap32(int64_t{x} + U(p.x)), Wrap32(y)};
    }
  } else {
    // The outline is scaled by the integer factor 74000 / span; a span taller than 74000 pixels
    // would make it 0, so such spans scale exactly instead.
    const int64_t f = 74000 / h;
    for (const auto& p : kBraceOutline) {
      // Only y is scaled to the span, straight to pixels, while x goes through U and keeps its
      // width. For h = 200 the factor is 370, so the tip at 37000 lands at 100 and the lower end
      // at 200.
      const int64_t dy = f > 0 ? p.y / f : int64_t{p.y} * h / 74000;
      pts[count++] = {Wrap32(int64_t{x} + U(p.x) + U(250)), Wrap32(int64_t{top} + dy + U(250))};
    }
  }
  for (size_t i = 0; i < count; ++i) {
    max_x = std::max(max_x, pts[i].x);
    max_y = std::max(max_y, pts[i].y);
  }
  // The curves stay within the bounds of their points, so a shape whose points all lie left of or
  // above the canvas origin cannot show.
  if (max_x < 0 || max_y < 0) return;
  path.MoveTo(pts[0]);
  for (size_t k = 1; k + 2 < count; k += 3) path.CubicTo(pts[k], pts[k + 1], pts[k + 2]);
  path.Close();
  canvas.StrokeAndFillPath(path);
}

// Shared by the time signature event and the system header. A numerator of 0 selects the symbol
// form, otherwise both numbers are centred on one axis.
void DrawPass::DrawTimeSignatureAt(uint8_t numerator, uint8_t denominator, int32_t x, uint8_t colour) {
  if (numerator == 0) {
    // Symbol form: 0 cut time, 1 common time; other denominators have no symbol.
    if (denominator > 1) return;
    const GlyphSlot slot = sm->first_time_symbol + denominator;
    Glyph(colour, slot, x + U(8000) - GlyphWidth(slot) / 2, ctx.staff_top_y + U(sm->time_symbol_y));
    return;
  }
  const GlyphSlot row = glyph_row::kTimeDigits;
  const auto width_of = [&](uint32_t value) {
    int32_t width = 0;
    // The loop body runs once even for 0, so a single 0 still has the width of one digit.
    do {
      width += GlyphWidth(row + static_cast<GlyphSlot>(value % 10));
      value /= 10;
    } while (value > 0);
    return width;
  };
  // The numbers were laid out for digits 8000 units wide, so that a pair of them began at x.
  // Bravura's digits are wider: a number that would reach left of x moves both numbers right
  // as far as it needs, keeping the gap to the key signature before it.
  const int32_t half = std::max(width_of(numerator), width_of(denominator)) / 2;
  // If U(8000) is 16 pixels and the wider number takes 40, half is 20: the centre moves from x +
  // 16 to x + 20 and the left edge stays at x.
  const int32_t centre = std::max(x + U(8000), x + half);
  auto number = [&](uint32_t value, int32_t y) {
    if (value < 10) {
      const GlyphSlot slot = row + static_cast<GlyphSlot>(value);
      Glyph(colour, slot, centre - GlyphWidth(slot) / 2, y);
      return;
    }
    // This is the left edge plus the full width, so odd widths round as they do for a single
    // digit. A width of 33 runs from centre - 16 to centre + 17.
    DigitsRightAligned(colour, row, value, centre - width_of(value) / 2 + width_of(value), y);
  };
  number(numerator, ctx.staff_top_y + U(sm->time_number_y) - U(6000));
  number(denominator, ctx.staff_top_y + U(sm->time_number_y) + U(6000));
}

// A tab staff shows its own clef whatever the kind, and a one-line staff shows none. Kinds 0 to 6
// index the full clefs and 8 to 14 the change clefs in the same order, so 10 is the change form of
// 2.
void DrawPass::DrawClefGlyph(uint8_t kind, int32_t x, uint8_t colour) {
  if (IsTab()) {
    if (sm->tab_clef >= 0) Glyph(colour, sm->tab_clef, x, ctx.staff_top_y + U(sm->tab_clef_y));
    return;
  }
  if (IsOneLine()) return;
  // Kinds 7 and 15 name no clef.
  GlyphSlot slot = -1;
  if (kind < 7) slot = glyph_row::kClefs + kind;
  else if (kind >= 8 && kind < 15) slot = glyph_row::kChangeClefs + (kind - 8);
  if (slot < 0) return;
  Glyph(colour, slot, x, ctx.staff_top_y + U(sm->clef_y));
}

// --- handlers -----------------------------------------------------------------------------

void DrawNothing(DrawPass&, Pos) {}

void DrawClefEvent(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  const uint8_t kind = doc::EventByte(s, ev, 1);
  int32_t x = pass.PenX();
  // Values from 0x80 up mean no nudge; smaller ones are offsets around NUDGE_BIAS.
  const uint8_t nudge = doc::EventByte(s, ev, 2, 0x80);
  if (nudge < 0x80) x += NudgeToPixels(pass.view, nudge - doc::NUDGE_BIAS);
  // Kinds below 8 stand in the header's clef column and start the staff lines at the pen, without
  // the nudge. Higher kinds are changes within the music and are drawn one header column to the
  // left.
  const bool full = kind < 8;
  if (full) pass.StaffLinesStart(pass.PenX());
  else x -= pass.U(kHeaderColumnWidth);
  const OverlayColour oc = pass.OverlayStaffColour();
  if (oc.draw) pass.DrawClefGlyph(kind, x, oc.colour);
  // The header stopped before a full clef in the stream, so its remaining columns must be drawn
  // from here. The call returns at once when no header is waiting.
  if (full || !oc.draw) pass.ResumeHeaderAfterClef(ev);
}

void DrawKeyAccidental(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  pass.StaffLinesStart(pass.PenX());
  const uint8_t accidental = doc::EventByte(s, ev, 2);
  const OverlayColour oc = pass.OverlayStaffColour();
  // Accidentals 1-5 (sharp to double flat); other values have no glyph.
  if (pass.IsFiveLine() && oc.draw && accidental >= 1 && accidental <= 5) {
    // The position byte becomes a staff step code by adding 0x100, and the ledger lines must use
    // the same code as the glyph.
    DrawLedgerLinesAt(pass, 0x100 + doc::EventByte(s, ev, 1), pass.PenX());
    pass.Glyph(oc.colour, glyph_row::kAccidentals - 1 + accidental, pass.PenX(),
               pass.StaffStepY(0x100 + doc::EventByte(s, ev, 1)));
  }
  // This runs even when no glyph was drawn, because the header waits for the last accidental event
  // in either case.
  pass.ResumeHeaderAfterKeyAccidental(ev);
}

void DrawTimeSignature(DrawPass& pass, Pos ev) {
  // Time is the header's last column, so nothing is left to resume. The flag is cleared before the
  // overlay check so that staves which draw nothing here finish their header too.
  pass.ctx.header_resume = 0;
  pass.StaffLinesStart(pass.PenX());
  const OverlayColour oc = pass.OverlayStaffColour();
  if (!oc.draw) return;
  pass.DrawTimeSignatureAt(doc::EventByte(pass.stream(), ev, 1), doc::EventByte(pass.stream(), ev, 2), pass.PenX(),
                           oc.colour);
}

void DrawBrace(DrawPass& pass, Pos ev) {
  const auto& s = pass.stream();
  // Byte 1 is the low half, the number of staves, and byte 2 the high half, the choice between
  // brace and bracket.
  pass.DrawBraceShape(static_cast<uint16_t>(doc::EventByte(s, ev, 1) | doc::EventByte(s, ev, 2) << 8), pass.PenX());
}

// Byte 1 holds the connection bits in its lowest two bits and the kind in the next five. Opening
// kinds restart the staff lines and resume the header, mid-measure kinds only draw, and the
// remaining ones look different within a system and at its end.
void DrawBarLine(DrawPass& pass, Pos ev) {
  using Form = DrawPass::BarForm;
  using Place = DrawPass::NumberPlace;
  const auto& s = pass.stream();
  const uint8_t b1 = doc::EventByte(s, ev, 1);
  const uint8_t b2 = doc::EventByte(s, ev, 2, 0x80);
  const int32_t x = pass.PenX();
  const auto U = [&](int32_t u) { return pass.U(u); };
  const DrawPass::Connections con = pass.BarConnections(b1 & 3);
  // Bit 0 of byte 2 asks for a system break after this bar. Outside page layout it shows as a
  // marker above the staff. In paged views it sets break_measure, which DrawTieStart compares with
  // measure_count to cut a tie at the system end.
  if (b2 < 0x80 && (b2 & 1)) {
    if (!pass.view.PageLayout()) {
      const int32_t top = pass.ctx.staff_top_y - U(pass.sm->mark_offset);
      auto& pt = pass.ctx.polygon_points;
      pt[0] = {x + U(5000), top};
      pt[1] = {x + U(19000), top};
      pt[2] = {x + U(15000), top - U(4000)};
      pt[3] = {x + U(15000), top - U(1000)};
      pt[4] = {x + U(9000), top - U(1000)};
      pt[5] = {x + U(9000), top - U(4000)};
      pass.FillPolygon(6);
    }
    if (pass.view.Paged()) pass.cursor().break_measure = pass.cursor().measure_count + 1;
  }
  const uint8_t kind = b1 & 0x7C;
  auto restart = [&] { pass.StaffLinesStart(x); };
  switch (kind) {
    case 0x00:
    case 0x04:
      pass.DrawMeasureNumber(Place::Opening, b1, x);
      pass.FinishStaffLines(x);
      // The opening stroke begins 11000 units from x, so the staff lines restart there and none
      // stick out to its left. The repeat start below uses 8000 for the same reason.
      pass.StaffLinesStart(x + U(11000));
      pass.DrawBarShape(kind == 0 ? Form::Opening : Form::BracketOpening, x, con);
      if (kind == 0x04) {
        const uint8_t bits = b1 & 3;
        const int32_t top = pass.ctx.staff_top_y;
        // The hooks belong only on free ends. Bits 0 and 1 have no connection upwards and get the
        // top hook; bits 0 and 3 have none downwards and get the bottom one.
        if (bits == 0 || bits == 1) pass.Glyph(kBlack, glyph_row::kBracketTop, x, top - U(pass.sm->mark_offset));
        if (bits == 0 || bits == 3) {
          pass.Glyph(kBlack, glyph_row::kBracketBottom, x,
                     top + U(pass.sm->staff_height()) + U(pass.sm->mark_offset));
        }
      }
      pass.ResumeHeaderAfterBar(ev);
      return;
    case 0x5C:
      pass.DrawMeasureNumber(Place::Opening, b1, x);
      pass.FinishStaffLines(x);
      pass.StaffLinesStart(x + U(8000));
      pass.DrawBarShape(Form::RepeatStart, x, con);
      pass.DrawRepeatDots(x + U(14000));
      pass.ResumeHeaderAfterBar(ev);
      return;
    case 0x6C: case 0x70: case 0x74: case 0x78: case 0x7C: {
      restart();
      static constexpr Form kMid[] = {Form::MidRepeatStart, Form::MidRepeatEnd, Form::MidRepeatEndStart, Form::Single,
                                      Form::Double};
      // The five kinds are 4 apart and kMid follows their order: 0x74 gives index 2, the end and
      // start form.
      pass.DrawBarShape(kMid[(kind - 0x6C) / 4], x, con);
      if (kind == 0x6C) pass.DrawRepeatDots(x + U(10000));
      if (kind == 0x70) pass.DrawRepeatDots(x + U(4000));
      if (kind == 0x74) {
        pass.DrawRepeatDots(x + U(1000));
        pass.DrawRepeatDots(x + U(12000));
      }
      return;
    }
    default:
      break;
  }
  // The first group takes its end form wherever it stands. The second has a form for use within a
  // system and changes to an end form only when IsSystemEndBar says so.
  const bool always_end = kind == 0x44 || kind == 0x4C || kind == 0x50 || kind == 0x54 || kind == 0x64;
  const bool midsystem = kind == 0x40 || kind == 0x48 || kind == 0x58 || kind == 0x60 || kind == 0x68;
  if (!always_end && !midsystem) return;  // kinds below 0x40 other than 0 and 4 draw nothing
  if (midsystem && !pass.IsSystemEndBar()) {
    pass.DrawMeasureNumber(Place::Counting, b1, x);
    restart();
    switch (kind) {
      case 0x40: pass.DrawBarShape(Form::Single, x, con); break;
      case 0x48: pass.DrawBarShape(Form::Double, x, con); break;
      case 0x58: pass.DrawBarShape(Form::RepeatStart, x, con); pass.DrawRepeatDots(x + U(14000)); break;
      case 0x60: pass.DrawBarShape(Form::RepeatEnd, x, con); pass.DrawRepeatDots(x + U(8000)); break;
      default:
        pass.DrawBarShape(Form::RepeatEndStart, x, con);
        pass.DrawRepeatDots(x + U(5000));
        pass.DrawRepeatDots(x + U(16000));
        break;
    }
    pass.RearmHeaderAtSystemEnd();
    return;
  }
  pass.DrawMeasureNumber(Place::SystemEnd, b1, x);
  restart();
  // The staff lines must stop at the left edge of the outermost stroke, so these values repeat the
  // largest left value of the chosen shape in kBarShapeTable: 11000 single, 12000 double, 12500
  // final, 14500 repeat end.
  int32_t last_stroke = 11000;
  if (kind == 0x48 || kind == 0x4C || kind == 0x58) last_stroke = 12000;
  if (kind == 0x50 || kind == 0x54) last_stroke = 12500;
  if (kind == 0x60 || kind == 0x64 || kind == 0x68) last_stroke = 14500;
  pass.FinishStaffLines(x + U(last_stroke));
  switch (kind) {
    case 0x40: case 0x44: pass.DrawBarShape(Form::Single, x, con); break;
    // A repeat start that closes a system looks like a double bar here. DrawSystemHeader has its
    // own branch that draws the repeat strokes and dots for a pending repeat start.
    case 0x48: case 0x4C: case 0x58: pass.DrawBarShape(Form::Double, x, con); break;
    case 0x50: pass.DrawBarShape(Form::Final, x, con); break;
    // This kind draws no stroke, yet the staff lines still end at 12500.
    case 0x54: break;
    // A combined end and start shows only its end half when it closes the system.
    default: pass.DrawBarShape(Form::RepeatEnd, x, con); pass.DrawRepeatDots(x + U(8000)); break;
  }
  pass.RearmHeaderAtSystemEnd();
}

}  // namespace melodar::render
