// One draw pass over the visible part of the current page: every visible staff record, top to
// bottom, and for each one every system of the page, event by event, through the handler table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/section.h"
#include "platform/gfx/canvas.h"
#include "render/glyph_metrics.h"
#include "render/layout_cursor.h"
#include "render/marks.h"
#include "render/note_states.h"
#include "render/staff_metrics.h"
#include "render/units.h"
#include "render/view_settings.h"
#include "render/view_state.h"

namespace melodar::render {

struct DrawContext {
  doc::Pos staff_entry = 0;
  doc::Pos stream_start = 0;
  int32_t view_origin_x = 0, view_origin_y = 0;
  int32_t view_limit_x = 0, view_limit_y = 0;
  int32_t running_y = 0;
  int32_t system_y_offset = 0;
  int32_t system_number = 1;
  int32_t staff_top_y = 0;
  int32_t system_justify_base = -1;
  uint8_t compact_staff = 0;
  uint8_t overlay_staff = 0;
  int32_t staff_counter = 0;
  uint8_t first_staff = 0, last_staff = 0, last_staff_no_overlay = 0;
  int32_t part_number = 0;
  uint8_t header_pending = 0, header_resume = 0;
  uint8_t first_column_pending = 0;
  uint8_t staff_lines_on = 0;
  int32_t staff_lines_start_x = 0, staff_lines_end_x = 0;
  bool staff_lines_drawn = false;  // this pass drew a span
  std::array<platform::Point, 8> polygon_points{};
};

// Colour bytes: the high nibble indexes the control palette.
inline constexpr uint8_t kBlack = 0x00;
inline constexpr uint8_t kBlue = 0x10;
inline constexpr uint8_t kMagenta = 0x30;

struct OverlayColour {
  uint8_t colour = kBlack;
  bool draw = true;
};

class DrawPass;
using DrawHandler = void (*)(DrawPass& pass, doc::Pos event);

// Everything a pass reads besides the view state.
struct DrawInputs {
  const doc::Document& doc;
  platform::Canvas& canvas;
  const GlyphMetricTable& glyphs;
  HeaderSwitches header{};
};

class DrawPass {
 public:
  DrawPass(const DrawInputs& in, ViewState& view);

  void DrawScore();

  // --- shared with the handlers ------------------------------------------------------------
  const doc::Document& doc;
  ViewState& view;
  platform::Canvas& canvas;
  const GlyphMetricTable& glyphs;
  HeaderSwitches header;
  DrawContext ctx;
  const StaffMetrics* sm = nullptr;
  uint16_t staff_type = 0;
  LayoutWalk* walk = nullptr;  // the walk of the staff pass being drawn
  NoteDrawState notes;         // the column, beam group and tuplet being drawn
  MarkPassState marks;
  MarkTextCodecs text_codecs;

  const doc::StreamView& stream() const { return walk->stream(); }
  LayoutCursor& cursor() { return walk->cursor(); }
  int32_t U(int32_t units) const { return UnitsToPixels(view, units); }
  int32_t PenX() const { return walk->cursor().pen_x; }

  bool IsTab() const { return doc::IsTabStaffType(staff_type); }
  bool IsFiveLine() const { return (staff_type & doc::kTypeKindMask) == doc::SEC_STAFF_FIVE_LINE; }
  bool IsOneLine() const { return !IsTab() && (staff_type & 0x0F) != 5; }
  bool IsPercussion() const { return doc::IsPercussionType(staff_type); }
  bool InFirstRow() const;  // the staff record is in row 1 of its part group
  uint8_t HeaderColour() const { return view.PageLayout() ? kBlack : kMagenta; }

  // Drawing helpers.
  int32_t StaffStepY(int32_t code) const;
  struct RecordTop {
    int32_t y = 0;
    bool past_end = false;
  };
  RecordTop StaffRecordTopY(doc::Pos entry) const;
  OverlayColour OverlayStaffColour() const;
  void StaffLinesStart(int32_t x);
  void FinishStaffLines(int32_t x);
  void FillPolygon(int n);
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void Glyph(uint8_t colour, GlyphSlot slot, int32_t x, int32_t y) const;
  int32_t GlyphWidth(GlyphSlot slot) const { return glyphs[slot].width; }
  // Applies a nudge pair at bytes i and i + 1 of the event.
  void ApplyEventNudge(doc::Pos ev, uint32_t i, int32_t& x, int32_t& y) const;
  // A digit run from the units digit leftwards, the units digit right-aligned to `right`.
  void DigitsRightAligned(uint8_t colour, GlyphSlot row, uint32_t value, int32_t right, int32_t y) const;

  // Where the system being drawn ends: the system the walk reached and that system's start
  // x. In paged mode every system's start comes from one walk, kept in `breaks`.
  struct SystemBreakWalk {
    std::vector<int32_t> breaks;
    bool walked = false;
  };
  struct SystemEnd {
    int32_t reached = 0;
    int32_t start_x = 0;
  };
  SystemEnd NextSystemStart(SystemBreakWalk& breaks);

  // System header and its resumption.
  void DrawSystemHeader(doc::Pos ev, HeaderStep from, int32_t x);
  void ResumeHeaderAfterClef(doc::Pos ev);
  void ResumeHeaderAfterKeyAccidental(doc::Pos ev);
  void ResumeHeaderAfterBar(doc::Pos ev);
  bool IsSystemEndBar() const { return walk->AtSystemEndBar(); }
  void RearmHeaderAtSystemEnd();

  // Shapes shared by the header and the handlers.
  enum class BarForm : uint8_t {
    Opening, BracketOpening, Single, Double, Final, RepeatStart, RepeatEnd, RepeatEndStart,
    MidRepeatStart, MidRepeatEnd, MidRepeatEndStart,
  };
  struct Connections {
    int32_t up = 0, down = 0;
  };
  Connections BarConnections(uint8_t bits) const;
  void DrawBarShape(BarForm form, int32_t x, Connections c);
  void DrawRepeatDots(int32_t x);
  enum class NumberPlace : uint8_t { Counting, Opening, SystemEnd };
  void DrawMeasureNumber(NumberPlace place, uint8_t bar_byte1, int32_t pen_x);
  void DrawBraceShape(uint16_t brace_span, int32_t x);
  void DrawTimeSignatureAt(uint8_t numerator, uint8_t denominator, int32_t x, uint8_t colour);
  void DrawClefGlyph(uint8_t kind, int32_t x, uint8_t colour);

 private:
  void DrawStaffRecord();
  int32_t DrawStaffOnSystem();
  void SkipToSystemEnd();
  // The absolute pen x of every system break of the staff, from one layout walk.
  std::vector<int32_t> SystemBreaks();
  void SetStaffOrderFlags(doc::Pos entry);
  std::optional<uint8_t> MeasureNumberBase() const;
};

// The table from event code - 0x80 to handler; every slot holds a routine.
extern const std::array<DrawHandler, 128> kDrawHandlerTable;

}  // namespace melodar::render
