// The header every system repeats: part number, brace, opening bar, clef, key and time, drawn
// where the layout reserved their columns.
#include <array>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"

namespace melodar::render {

using doc::Pos;

namespace {

// Staff steps by clef kind 0-6 that move a treble-clef key signature.
constexpr std::array<int32_t, 7> kClefKeyOffsets = {0, -5, -3, -1, 1, -4, -2};
// Treble clef positions in the order the sharps are written, F C G D A E B, with 68 as the top
// line.
constexpr std::array<int32_t, 7> kKeySharpSteps = {68, 65, 69, 66, 63, 67, 64};
// The same for flats, in the order B E A D G C F.
constexpr std::array<int32_t, 7> kKeyFlatSteps = {64, 67, 63, 66, 62, 65, 61};

}  // namespace

// Draws the header from the given step to the last, falling through the cases while x moves right
// by one column for each item shown. An early return leaves a column to an event of its own that
// comes before the first note. The handlers of bars, clefs and key accidentals then re-enter at
// the following step through the Resume methods.
void DrawPass::DrawSystemHeader(Pos ev, HeaderStep from, int32_t x) {
  LayoutWalk& w = *walk;
  const LayoutCursor& c = w.cursor();
  switch (from) {
    case HeaderStep::PartNumber:
      if (view.show_part_number) {
        if (!w.NoteOrRestBefore(ev, doc::EV_END)) return;
        FinishStaffLines(x);
        if (!ctx.overlay_staff && InFirstRow() && ctx.part_number > 0) {
          DigitsRightAligned(kBlack, glyph_row::kTimeDigits, static_cast<uint32_t>(ctx.part_number), x + U(20000),
                             Wrap32(int64_t{ctx.staff_top_y} + U(sm->staff_height() / 2)));
        }
        // The column is used up on every staff, even where no number is drawn, so that the staves
        // stay aligned.
        x += U(kHeaderColumnWidth);
      }
      if (w.FindBeforeNote(ev, doc::EV_BRACE)) return;
      if (c.brace_span != kNoBrace) DrawBraceShape(c.brace_span, x);
      [[fallthrough]];
    case HeaderStep::OpeningBar:
      if (view.show_opening_bar) {
        if (!w.NoteOrRestBefore(ev, doc::EV_BAR_LINE)) return;
        // A pending repeat start takes precedence over the opening bar, and either one uses a
        // single column.
        if (c.pending_repeat_start != kNone8) {
          const uint8_t b1 = c.pending_repeat_start;
          const Connections con = BarConnections(b1 & 3);
          DrawMeasureNumber(NumberPlace::Opening, b1, x);
          if ((b1 & 0xFC) == 0x5C) {
            FinishStaffLines(x);
            StaffLinesStart(x + U(8000));
            DrawBarShape(BarForm::RepeatStart, x, con);
            DrawRepeatDots(x + U(14000));
          }
          x += U(kHeaderColumnWidth);
        } else if (c.opening_bar_kind != kNone8) {
          const uint8_t b1 = c.opening_bar_kind;
          const Connections con = BarConnections(b1 & 3);
          DrawMeasureNumber(NumberPlace::Opening, b1, x);
          const uint8_t kind = b1 & 0xFC;
          if (kind == 0x00 || kind == 0x04) {
            FinishStaffLines(x);
            StaffLinesStart(x + U(11000));
            DrawBarShape(kind == 0 ? BarForm::Opening : BarForm::BracketOpening, x, con);
            if (kind == 0x04) {
              const uint8_t bits = b1 & 3;
              const int32_t top = ctx.staff_top_y;
              if (bits == 0 || bits == 1) Glyph(kBlack, glyph_row::kBracketTop, x, top - U(sm->mark_offset));
              if (bits == 0 || bits == 3) {
                Glyph(kBlack, glyph_row::kBracketBottom, x, top + U(sm->staff_height()) + U(sm->mark_offset));
              }
            }
          }
          x += U(kHeaderColumnWidth);
        } else {
          // Without a bar there is no column of its own, so the number is placed as if the bar
          // stood one column further left.
          DrawMeasureNumber(NumberPlace::Opening, 0, x - U(kHeaderColumnWidth));
        }
      }
      [[fallthrough]];
    case HeaderStep::Clef:
      if (view.show_clef) {
        const auto clef = w.FindBeforeNote(ev, doc::EV_CLEF);
        // Only a full clef takes over this column; a change clef, kind 8 or more, does not stop
        // the header.
        if (clef && doc::EventByte(stream(), *clef, 1) < 8) return;
        // On a page a missing clef takes no column. In other views kind 0 stands in for it.
        if (!view.PageLayout() || c.clef != kNone8) {
          StaffLinesStart(x);
          DrawClefGlyph(c.clef == kNone8 ? 0 : c.clef, x, HeaderColour());
          x += U(kHeaderColumnWidth);
        }
      }
      [[fallthrough]];
    case HeaderStep::Key:
      if (view.show_key) {
        if (w.FindBeforeNote(ev, doc::EV_KEY_ACCIDENTAL)) return;
        StaffLinesStart(x);
        const uint8_t count = static_cast<uint8_t>(c.key_signature & 0xFF);
        const uint8_t kind = static_cast<uint8_t>(c.key_signature >> 8);
        // The low three bits count the accidentals to draw and the next four count blank columns
        // after them: 0x13 gives 3 accidentals and 2 blanks.
        const int32_t n = count & 7;
        const std::array<int32_t, 7>* steps = &kKeySharpSteps;
        GlyphSlot glyph = glyph_row::kAccidentals;  // sharp
        bool drawn = !IsPercussion() && !IsTab() && kind != 4;
        // Kinds 2 and 3 use the flat positions and the others the sharp ones. Kinds 0 and 3 draw
        // the third glyph of the accidental row.
        if (kind == 2) steps = &kKeyFlatSteps, glyph += 1;
        else if (kind == 0) glyph += 2;
        else if (kind == 3) steps = &kKeyFlatSteps, glyph += 2;
        // A clef kind outside the table moves the signature nowhere known: nothing is drawn.
        const uint8_t clef = c.clef == kNone8 ? 0 : c.clef;
        if (clef >= kClefKeyOffsets.size()) drawn = false;
        for (int32_t i = 0; i < n; ++i) {
          if (drawn && IsFiveLine()) {
            // The clef moves the whole signature: with clef kind 1 the first sharp goes from 68 to
            // 63.
            const int32_t step = (*steps)[static_cast<size_t>(i)] + kClefKeyOffsets[clef];
            Glyph(HeaderColour(), glyph, x, StaffStepY(0x100 + step));
          }
          // x advances for accidentals that are not drawn too, which keeps the time column aligned
          // on tab and percussion staves.
          x += U(kKeyAccidentalWidth);
        }
        for (int32_t i = 0; i < ((count >> 3) & 0x0F); ++i) x += U(kKeyAccidentalWidth);
      }
      [[fallthrough]];
    case HeaderStep::Time:
      if (view.show_time) {
        if (w.FindBeforeNote(ev, doc::EV_TIME_SIGNATURE)) return;
        StaffLinesStart(x);
        DrawTimeSignatureAt(static_cast<uint8_t>(c.time_signature & 0xFF), static_cast<uint8_t>(c.time_signature >> 8),
                            x, HeaderColour());
        x += U(kHeaderColumnWidth);
      }
      ctx.header_resume = 0;
  }
}

void DrawPass::ResumeHeaderAfterClef(Pos ev) {
  if (!ctx.header_resume || !view.show_clef) return;
  // The header goes on with the key column, after the clef's own column.
  DrawSystemHeader(ev, HeaderStep::Key, PenX() + U(kHeaderColumnWidth));
}

void DrawPass::ResumeHeaderAfterKeyAccidental(Pos ev) {
  if (!ctx.header_resume || !view.show_key) return;
  // Each accidental is its own event, so the header waits until no other one follows before the
  // next note. The search starts behind ev, which would otherwise find itself.
  if (walk->FindBeforeNote(doc::SkipEvent(stream(), ev), doc::EV_KEY_ACCIDENTAL)) return;
  DrawSystemHeader(ev, HeaderStep::Time, PenX() + U(kKeyAccidentalWidth));
}

void DrawPass::ResumeHeaderAfterBar(Pos ev) {
  if (!ctx.header_resume || !view.show_clef) return;
  DrawSystemHeader(ev, HeaderStep::Clef, PenX() + U(kBarLineWidth));
}

// Prepares the next system once its predecessor has ended. DrawTieEnd reads first_column_pending
// and then draws an incoming tie without looking for its start.
void DrawPass::RearmHeaderAtSystemEnd() {
  if (!IsSystemEndBar()) return;
  ctx.header_pending = 1;
  ctx.first_column_pending = 1;
}

}  // namespace melodar::render
