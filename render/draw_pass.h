// One draw pass over the visible part of the current page: every visible staff record, top to
// bottom, and for each one every system of the page, event by event, through the handler table.
#pragma once

#include <algorithm>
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

// The lowest and highest pen x the events before a resume point drew at.
struct PenRange {
  int32_t low = INT32_MAX, high = INT32_MIN;
  void Add(int32_t x) {
    low = std::min(low, x);
    high = std::max(high, x);
  }
};

// The walk and handler state at the first event of a system, taken by a pass that draws
// nothing, with its pen from x 0 and staff top 0. Passes that draw a later system resume
// there instead of replaying the stream from its start.
struct DrawResumePoint {
  doc::Pos event = 0;
  LayoutWalkState walk;
  DrawContext ctx;
  NoteDrawState notes;
  MarkPassState marks;
  int32_t measure_justification = 0;
  int64_t lines_reach = INT64_MIN;  // right end of the staff-line spans finished before
  PenRange pens;
};

// The same for the walk of a lyric line over its owning staff: the items already passed.
struct LyricResumePoint {
  doc::Pos event = 0;
  LayoutWalkState walk;
  size_t item = 0;
  int32_t measure_justification = 0;
  PenRange pens;
};

// The latest of `points` (by system index) at least one system before the one drawn such that
// every event before it, moved by `dx` into the pass drawing `system_number`, stood more than
// `reach` pixels left of the view: nothing those events draw reaches the view. Nothing when
// there is none.
template <class P>
const P* PickResumePoint(const std::vector<P>& points, int32_t system_number, int32_t dx, int32_t reach) {
  for (int64_t i = std::min<int64_t>(int64_t{system_number} - 2, static_cast<int64_t>(points.size()) - 1); i >= 1;
       --i) {
    const P& p = points[static_cast<size_t>(i)];
    // Far enough from the wrap of the pen that moving it changes no comparison.
    if (p.pens.low > p.pens.high || int64_t{p.pens.low} + dx < INT32_MIN / 2) continue;
    if (int64_t{p.pens.high} + dx < -int64_t{reach}) return &p;
  }
  return nullptr;
}

// What the draw pass learnt of one document content in one layout: per staff record its resume
// points and system stretches, per stream the pen x of its system breaks.
struct DrawResumeCache {
  std::vector<uint8_t> doc_bytes;
  ViewState layout;  // the view with what paging and scrolling change cleared
  const void* glyphs = nullptr;
  int32_t glyph_zoom = 0;
  HeaderSwitches header{};
  struct Staff {
    doc::Pos entry = 0;
    std::optional<std::vector<DrawResumePoint>> points;
    std::optional<std::vector<int32_t>> factors;  // of every system from the first
  };
  struct Stream {
    doc::Pos begin = 0;
    std::vector<int32_t> breaks;  // every system break up to the stream end
    std::vector<int32_t> justification;  // the view's stretch as a walk to each break leaves it
    int32_t end_justification = 0;       // and as the walk to the stream end leaves it
  };
  struct Lyric {
    doc::Pos entry = 0;
    std::vector<LyricResumePoint> points;
  };
  std::vector<Staff> staves;
  std::vector<Stream> streams;
  std::vector<Lyric> lyrics;
  Staff& StaffOf(doc::Pos entry);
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
  int64_t lines_reach = INT64_MIN;  // right end of the staff-line spans this pass would draw
  PenRange* pens = nullptr;          // where the events were drawn, when followed
  int32_t resumed_systems = 0;       // staff systems this pass drew from a resume point
  // Off, every system is drawn by replaying its staff from the stream start.
  bool use_resume_points = true;
  // The view's cache, emptied when the document, the layout or the glyphs changed since it was
  // filled; nothing when resume points are off.
  DrawResumeCache* ResumeCache();
  // The stretch of a system of the staff record, as SystemJustifyFactor gives it.
  int32_t JustifyFactor(doc::Pos entry, int32_t system);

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
  // Resume points by system index, from the stream start up to `last_system`.
  std::vector<DrawResumePoint> ResumePoints(int32_t last_system);
  void ResumeAt(const DrawResumePoint& from);
  bool resume_cache_checked = false;  // this score pass compared the cache with its inputs

  void DrawStaffRecord();
  // The start of a pass over the staff on one system, and one event of it.
  void BeginStaffPass();
  void DrawEvent(doc::Pos p);
  int32_t DrawStaffOnSystem(const std::vector<DrawResumePoint>* resume);
  void SkipToSystemEnd();
  // The absolute pen x of the system breaks of the staff, from one layout walk, up to `last`
  // breaks; the page's breaks, from the cache where there is one.
  // `justification`, when given, gets the view's stretch as the walk left it at each break.
  std::vector<int32_t> SystemBreaks(int32_t last, std::vector<int32_t>* justification = nullptr);
  std::vector<int32_t> SystemBreaksUpToEnd();
  void SetStaffOrderFlags(doc::Pos entry);
  std::optional<uint8_t> MeasureNumberBase() const;
};

// The table from event code - 0x80 to handler; every slot holds a routine.
extern const std::array<DrawHandler, 128> kDrawHandlerTable;

}  // namespace melodar::render
