/*
 * Draws the visible part of a score by going down the directory entries, repeating a staff record
 * for its systems and sending the staff's events through the handler table. The layout position
 * lives in a LayoutWalk that the pass points to while a staff is drawn, and the handlers share it
 * together with the context, note and mark states. A system is drawn by replaying the stream from
 * its start with the pen shifted left, so earlier systems fall outside the view. Paged views can
 * shorten that replay with resume points, recorded by a shadow pass on a canvas that draws nothing
 * and kept in the view's cache.
 */
#include "render/draw_pass.h"

#include <algorithm>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"
#include "render/draw_handlers.h"
#include "render/note_drawing.h"
#include "render/pagination.h"
#include "render/staff_records.h"

namespace melodar::render {

using doc::Pos;
using platform::Point;

namespace {

constexpr Pos kFirstPartEntry = doc::kDirOffset + doc::kPartGroupSize;  // group 1, entry 0

// How far left of the view a pass resumes, in pixels: what the events before the drawn system
// draw may reach into it (a tie towards its first note). At least the system before is drawn.
constexpr int32_t kReplayReach = 2048;

// Keeps the state calls and draws nothing: the resume-point pass only follows the state.
class DiscardCanvas final : public platform::Canvas {
 public:
  platform::DeviceCaps Caps() const override { return {.width = 1, .height = 1}; }
  // What is set has to read back, because drawing code such as FinishStaffLines saves the pen with
  // GetPen and puts it back afterwards.
  void SetPen(const platform::Pen& p) override { pen_ = p; }
  platform::Pen GetPen() const override { return pen_; }
  void SetBrush(const platform::Brush& b) override { brush_ = b; }
  platform::Brush GetBrush() const override { return brush_; }
  bool SetFont(const platform::FontSpec& f) override {
    font_ = f;
    return true;
  }
  platform::FontSpec GetFont() const override { return font_; }
  void SetTextColour(platform::Rgb c) override { text_ = c; }
  platform::Rgb GetTextColour() const override { return text_; }
  bool SetRasterMode(platform::RasterMode m) override {
    mode_ = m;
    return true;
  }
  platform::RasterMode GetRasterMode() const override { return mode_; }
  void PushClip(const platform::Rect&) override {}
  void PopClip() override {}
  std::optional<platform::Rect> ClipBox() const override { return std::nullopt; }
  void DrawLine(Point, Point) override {}
  void DrawPolyline(std::span<const Point>) override {}
  void DrawPolygon(std::span<const Point>) override {}
  void FillRect(const platform::Rect&, platform::Rgb) override {}
  void DrawRectangle(const platform::Rect&) override {}
  void DrawEllipse(const platform::Rect&) override {}
  void DrawArc(const platform::Rect&, Point, Point) override {}
  void FillPath(const platform::Path&) override {}
  void StrokePath(const platform::Path&) override {}
  void StrokeAndFillPath(const platform::Path&) override {}
  bool InvertRect(const platform::Rect&) override { return false; }
  platform::TextMetrics GetTextMetrics() const override { return {}; }
  platform::TextExtent MeasureText(std::u16string_view) const override { return {}; }
  void DrawText(int32_t, int32_t, std::u16string_view) override {}
  bool Blit(const platform::Bitmap&, const platform::Rect&, Point, platform::BlitOp) override { return false; }
  bool BeginPage() override { return true; }
  bool EndPage() override { return true; }
  bool DrawMusicGlyphs(Point, std::u16string_view, int32_t, int) override { return true; }
  std::optional<platform::MusicGlyphExtent> MeasureMusicGlyphs(std::u16string_view, int32_t) const override {
    return std::nullopt;
  }

 private:
  platform::Pen pen_;
  platform::Brush brush_;
  platform::FontSpec font_;
  platform::Rgb text_;
  platform::RasterMode mode_{};
};

// Moves every pen position a pass keeps by (dx, dy): a pass drawn from another origin.
void Shift(int32_t& v, int32_t d) { v = Wrap32(int64_t{v} + d); }

// Resume points are recorded with view origin 0 and staff top 0, so adding the resuming pass's
// offsets turns stored positions into its own. With dx -4200 a stored pen x of 5000 becomes 800. A
// new pen position in one of these states must be shifted here as well, or it resumes in the wrong
// place.
void ShiftState(LayoutWalkState& w, DrawContext& ctx, NoteDrawState& n, MarkPassState& m, int32_t dx, int32_t dy) {
  Shift(w.cursor.pen_x, dx);
  Shift(w.cursor.system_start_x, dx);
  Shift(ctx.staff_lines_start_x, dx);
  Shift(ctx.staff_lines_end_x, dx);
  for (RunningLine* line : {&m.volta, &m.loop}) {
    Shift(line->start_x, dx);
    Shift(line->end_x, dx);
    Shift(line->y, dy);
  }
  BeamGroupState& b = n.beam;
  for (int32_t* x : {&b.pen_x, &b.first_stem_x, &b.last_stem_x}) Shift(*x, dx);
  for (int32_t* y : {&b.left_y, &b.right_y}) Shift(*y, dy);
  TupletBracketState& t = n.tuplet;
  for (int32_t* x : {&t.first_x, &t.last_x}) Shift(*x, dx);
  for (int32_t* y : {&t.first_top, &t.pivot_top, &t.last_top, &t.first_bottom, &t.pivot_bottom, &t.last_bottom})
    Shift(*y, dy);
}

}  // namespace

// The document, view, canvas and glyph table are held by reference and must outlive the pass; the
// header switches are copied.
DrawPass::DrawPass(const DrawInputs& in, ViewState& v)
    : doc(in.doc), view(v), canvas(in.canvas), glyphs(in.glyphs), header(in.header) {}

// False also for an entry that has no directory position and for one in group 0.
bool DrawPass::InFirstRow() const {
  const auto where = doc::DirEntryPosition(ctx.staff_entry);
  return where && where->group >= 1 && where->row == 1;
}

// running_y adds up record heights in unscrolled page coordinates, while staff_top_y has the view
// origin taken off and is what drawing uses. Records that are scrolled out above still add their
// height, so the ones below them land correctly.
void DrawPass::DrawScore() {
  const PageGeometry& g = view.page;
  Pos entry = doc::kDirOffset;
  // Makes the first ResumeCache call of this score pass compare the cache with the document and
  // layout again.
  resume_cache_checked = false;
  ctx = DrawContext{};
  ctx.running_y = PageTopPixels(view);
  ctx.view_origin_x = view.scroll_x;
  ctx.view_origin_y = view.scroll_y;
  if (view.PageLayout()) {
    ctx.view_limit_x = Wrap32(int64_t{g.outer_gap_x} + g.unprintable_left + g.printable_width);
    ctx.view_limit_y = Wrap32(int64_t{g.outer_gap_y} + g.unprintable_top + g.printable_height);
  } else {
    ctx.view_limit_x = view.client_width;
    ctx.view_limit_y = view.client_height;
  }
  for (;;) {
    entry = SkipHiddenParts(view, entry);
    // Ends at the directory end or at the first record that starts below the view. With origin 500
    // and limit 900, a record at 1400 is still handled and one at 1401 stops the loop.
    if (entry >= doc::kEndEntry || int64_t{ctx.view_origin_y} + ctx.view_limit_y < ctx.running_y) break;
    ctx.staff_entry = entry;
    ctx.staff_top_y = Wrap32(int64_t{ctx.running_y} + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)) -
                             ctx.view_origin_y);
    if (IsStaffRecord(doc, entry)) DrawStaffRecord();
    else if (doc::EntryType(doc, entry) == doc::SEC_LYRIC_LINE) DrawLyricRecord(*this);
    ctx.running_y = Wrap32(int64_t{ctx.running_y} + VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, entry)));
    entry += doc::kDirEntrySize;
  }
}

// Call it once per staff record, since it also counts the staves. A later ordinary staff clears
// both last flags; if only overlay staves follow, last_staff is 1 and last_staff_no_overlay is 0;
// if no staff follows, both are 1. Records that are not staves are passed over.
void DrawPass::SetStaffOrderFlags(Pos entry) {
  ctx.staff_counter += 1;
  ctx.first_staff = ctx.staff_counter == 1;
  ctx.last_staff = 0;
  ctx.last_staff_no_overlay = 1;
  for (Pos e = NextVisibleEntry(view, entry);; e = NextVisibleEntry(view, e)) {
    if (e >= doc::kEndEntry) {
      ctx.last_staff = 1;
      return;
    }
    const uint16_t t = doc::EntryType(doc, e);
    if (!doc::IsStaffType(t)) continue;
    if (!doc::IsOverlayType(t)) {
      ctx.last_staff = ctx.last_staff_no_overlay = 0;
      return;
    }
    ctx.last_staff_no_overlay = 0;
  }
}

// Loops over the systems with one LayoutWalk, which is reset for each replay. The system offset
// and the x origin move on after each system, so the same drawing code serves them all.
void DrawPass::DrawStaffRecord() {
  const Pos entry = ctx.staff_entry;
  staff_type = doc::EntryType(doc, entry);
  const int32_t gap = VerticalUnitsToPixels(view, doc::EntryGap(doc, entry));
  ctx.system_y_offset = 0;
  ctx.system_number = 1;
  ctx.view_origin_x = view.scroll_x;
  ctx.compact_staff = view.compact_screen && !view.PageLayout();
  ctx.overlay_staff = doc::IsOverlayType(staff_type);
  SetStaffOrderFlags(entry);
  const doc::StreamView stream = doc::EntryStream(doc, entry);
  LayoutWalk w(doc, view, stream);
  walk = &w;
  // How far above the view's top a system may start and still be drawn, so that one whose lower
  // part reaches into the view is not dropped.
  const int64_t reach = int64_t{VerticalUnitsToPixels(view, 60)} + gap + U(1030000);
  SystemBreakWalk breaks;
  const std::vector<DrawResumePoint>* resume = nullptr;
  DrawResumeCache* const cache = view.Paged() ? ResumeCache() : nullptr;
  std::vector<int32_t> factors;
  int32_t factors_first = 0;
  while (int64_t{ctx.running_y} + ctx.system_y_offset < int64_t{ctx.view_origin_y} + ctx.view_limit_y) {
    ctx.staff_top_y = Wrap32(int64_t{ctx.running_y} + gap - ctx.view_origin_y + ctx.system_y_offset);
    if (int64_t{ctx.running_y} + reach + ctx.system_y_offset >= ctx.view_origin_y &&
        ctx.system_number - 1 >= view.first_system) {
      // DrawStaffOnSystem and the handlers work on the view's stretches directly, so the values
      // are saved here and put back after the system.
      const int32_t saved_measure = view.measure_justification;
      const int32_t saved_system = view.system_justification;
      // The stretches of all the page's systems come from one walk.
      const int32_t system = ctx.system_number - 1;
      if (cache) {
        ctx.system_justify_base = JustifyFactor(entry, system);
        // PickResumePoint looks at indexes from 1 up to system_number - 2. For system index 2 the
        // number is 3 and index 1 qualifies; for lower indexes there is nothing to pick, so
        // recording the points is put off until they can help.
        if (!resume && system >= 2) {
          DrawResumeCache::Staff& st = cache->StaffOf(entry);
          // Recording covers the whole stream, so the same points serve later systems and other
          // pages while the cache stays valid.
          if (!st.points) st.points = ResumePoints(INT32_MAX);
          resume = &*st.points;
        }
      } else {
        // Filled at the first system that gets drawn and indexed from there. With end_system 6 and
        // first drawn index 2 it asks for 4 factors, and system 3 reads element 1. A system
        // outside the list is computed singly below.
        if (factors.empty() && view.end_system > system) {
          factors_first = system;
          factors = SystemJustifyFactors(doc, view, entry, system, static_cast<size_t>(view.end_system - system));
        }
        const int64_t i = int64_t{system} - factors_first;
        ctx.system_justify_base = i >= 0 && i < static_cast<int64_t>(factors.size())
                                      ? factors[static_cast<size_t>(i)]
                                      : SystemJustifyFactor(doc, view, entry, system);
      }
      DrawStaffOnSystem(resume);
      view.measure_justification = saved_measure;
      view.system_justification = saved_system;
    }
    const auto [reached, start_x] = NextSystemStart(breaks);
    // Stops after the page's last system, or when the stream ran out before reaching the end of
    // this one.
    if (view.end_system == reached || reached < ctx.system_number) break;
    // Systems before the page's first one take no vertical room, so the first drawn system keeps
    // offset 0.
    if (ctx.system_number - 1 >= view.first_system) {
      ctx.system_y_offset = Wrap32(int64_t{ctx.system_y_offset} + SystemGapPixels(view) + view.row_height);
    }
    // start_x is relative to the current origin, so adding that origin makes it absolute, and
    // scroll_x keeps the horizontal scroll. With scroll 40 and a break at 3000, start_x is 2960
    // and the new origin 3040, which puts the next system's start at -40.
    ctx.view_origin_x = Wrap32(int64_t{start_x} + ctx.view_origin_x + view.scroll_x);
    ctx.system_number += 1;
  }
  // The walk is local to this function, so the pointer must not outlive it.
  walk = nullptr;
}

// Needs walk, staff_type and the context's origin and staff top set by the caller. Events of
// earlier systems are replayed through the handlers too, because header, note and mark state
// carries over from them.
int32_t DrawPass::DrawStaffOnSystem(const std::vector<DrawResumePoint>* resume) {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  BeginStaffPass();
  // Shifts the start of the stream left by the origin, so the system being drawn lands in the view
  // and earlier ones lie before it.
  w.cursor().pen_x = Wrap32(int64_t{w.cursor().pen_x} - ctx.view_origin_x);
  Pos p = s.begin();
  if (const DrawResumePoint* r = resume ? PickResumePoint(*resume, ctx.system_number, -ctx.view_origin_x, kReplayReach)
                                        : nullptr) {
    // Must come after BeginStaffPass, which would otherwise reset the restored state and which
    // also sets the fields a resume point does not bring.
    ResumeAt(*r);
    p = r->event;
    resumed_systems += 1;
  }
  for (; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    LayoutCursor& c = w.cursor();
    if (view.Paged()) {
      if (c.system_index == ctx.system_number) break;
      // Applies the stretch once, on entering the system being drawn. Setting the base to -1 marks
      // it as used, so later events of the system do not overwrite what the walk has since
      // changed.
      if (c.system_index == ctx.system_number - 1 && ctx.system_justify_base != -1) {
        view.measure_justification = view.system_justification = ctx.system_justify_base;
        ctx.system_justify_base = -1;
      }
    } else if (c.pen_x >= ctx.view_limit_x) {
      break;
    }
    DrawEvent(p);
  }
  // A staff without events still shows its lines from the system's start.
  if (s.At(p) == doc::EV_END && !ctx.staff_lines_drawn && !ctx.staff_lines_on) {
    w.SystemStart(p);
    StaffLinesStart(Wrap32(int64_t{w.cursor().system_start_x} + MarginUnitsToPixels(view, view.left_indent) +
                           view.page.outer_gap_x + view.page.unprintable_left));
  }
  // Closes a span still open when the loop stopped; the lines are painted only when a span is
  // finished.
  FinishStaffLines(w.cursor().pen_x);
  return w.cursor().system_start_x;
}

// Runs a shadow pass over the stream and saves its state before the first event of each system.
// Element i belongs to system index i, which PickResumePoint relies on.
std::vector<DrawResumePoint> DrawPass::ResumePoints(int32_t last_system) {
  std::vector<DrawResumePoint> out;
  DiscardCanvas discard;
  DrawPass shadow(DrawInputs{doc, discard, glyphs, header}, view);
  shadow.ctx = ctx;
  // A zero origin and staff top make the stored positions independent of scrolling and of the
  // page, so ResumeAt only has to add its own offsets.
  shadow.ctx.view_origin_x = 0;
  shadow.ctx.staff_top_y = 0;
  shadow.ctx.system_number = 0;  // no system is the one drawn: nothing keys on it
  shadow.ctx.system_justify_base = -1;
  shadow.staff_type = staff_type;
  LayoutWalk w(doc, view, walk->stream());
  shadow.walk = &w;
  const int32_t saved_measure = view.measure_justification;
  const doc::StreamView& s = w.stream();
  PenRange pens;
  shadow.pens = &pens;
  shadow.BeginStaffPass();
  for (Pos p = s.begin(); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    const int32_t system = w.cursor().system_index;
    // A loop rather than a single test, so the list stays aligned with system indexes even if one
    // event moved the index by more than one. The state is saved before DrawEvent, so a resumed
    // pass draws this event itself.
    while (static_cast<int64_t>(out.size()) <= system && static_cast<int64_t>(out.size()) <= last_system) {
      out.push_back({p, w.Save(), shadow.ctx, shadow.notes, shadow.marks, view.measure_justification,
                     shadow.lines_reach, pens});
    }
    if (static_cast<int64_t>(out.size()) > last_system) break;
    shadow.DrawEvent(p);
  }
  // The shadow pass shares the caller's view, so the stretch its walk changed has to be put back.
  view.measure_justification = saved_measure;
  return out;
}

// Finds the entry's record or adds an empty one. Adding may move the list in memory, so a returned
// reference must not be used after a call that adds another entry.
DrawResumeCache::Staff& DrawResumeCache::StaffOf(Pos entry) {
  for (Staff& st : staves) {
    if (st.entry == entry) return st;
  }
  return staves.emplace_back(Staff{entry, std::nullopt, std::nullopt});
}

// Returns the view's cache, replacing it when it no longer matches. The comparison covers every
// document byte, so it is made once per score pass and later calls return at once.
DrawResumeCache* DrawPass::ResumeCache() {
  if (!use_resume_points) return nullptr;
  std::shared_ptr<DrawResumeCache>& cache = view.draw_resume.cache;
  if (resume_cache_checked && cache) return cache.get();
  resume_cache_checked = true;
  ViewState layout = view;
  // Scroll, page and cursor fields are cleared in the copy, so scrolling or turning a page does
  // not discard the cache.
  layout.scroll_x = layout.scroll_y = 0;
  layout.current_page = layout.first_system = layout.end_system = 0;
  layout.cursor_event = 0;
  layout.cursor_system = layout.cursor_x = layout.cursor_y = layout.cursor_view_x = layout.cursor_view_y = 0;
  layout.document_width = layout.document_height = 0;
  layout.measure_justification = 0;  // every walk sets it before it reads it
  const std::span<const uint8_t> bytes = doc.Bytes();
  // The glyph table is compared by address and zoom, not by content, and a table that is not valid
  // forces a new cache.
  if (!cache || !glyphs.valid() || cache->glyphs != &glyphs || cache->glyph_zoom != glyphs.zoom() ||
      !(cache->header == header) || !(cache->layout == layout) || !std::ranges::equal(cache->doc_bytes, bytes)) {
    // A new object is made instead of clearing the old one, so another holder of the shared
    // pointer keeps its contents.
    cache = std::make_shared<DrawResumeCache>();
    cache->doc_bytes.assign(bytes.begin(), bytes.end());
    cache->layout = layout;
    cache->glyphs = &glyphs;
    cache->glyph_zoom = glyphs.zoom();
    cache->header = header;
  }
  return cache.get();
}

// Computes the factors of all systems on the first request for a staff and then reads from the
// list. Without a cache, or for a negative index, it falls back to the single computation.
int32_t DrawPass::JustifyFactor(Pos entry, int32_t system) {
  DrawResumeCache* cache = ResumeCache();
  if (!cache || system < 0) return SystemJustifyFactor(doc, view, entry, system);
  DrawResumeCache::Staff& st = cache->StaffOf(entry);
  if (!st.factors) {
    // The largest of the three covers the requested system even when the view's counts are lower:
    // counts of 0 and a request for index 4 give 5 factors.
    const int32_t n = std::max({view.system_count, view.end_system, system + 1});
    st.factors = SystemJustifyFactors(doc, view, entry, 0, static_cast<size_t>(n));
  }
  if (static_cast<size_t>(system) < st.factors->size()) return (*st.factors)[static_cast<size_t>(system)];
  return SystemJustifyFactor(doc, view, entry, system);
}

// Moves a saved state into this pass's coordinates and restores the walk from it. The point itself
// is copied first, because it stays in the cache for other passes.
void DrawPass::ResumeAt(const DrawResumePoint& r) {
  const int32_t dx = -ctx.view_origin_x;
  const int32_t dy = ctx.staff_top_y;
  LayoutWalkState ws = r.walk;
  notes = r.notes;
  marks = r.marks;
  DrawContext taken = r.ctx;
  ShiftState(ws, taken, notes, marks, dx, dy);
  walk->Restore(ws);
  view.measure_justification = r.measure_justification;
  // Only what the walk changes comes along; where the pass draws stays this pass's own.
  ctx.header_pending = taken.header_pending;
  ctx.header_resume = taken.header_resume;
  ctx.first_column_pending = taken.first_column_pending;
  ctx.staff_lines_on = taken.staff_lines_on;
  ctx.staff_lines_start_x = taken.staff_lines_start_x;
  ctx.staff_lines_end_x = taken.staff_lines_end_x;
  ctx.polygon_points = taken.polygon_points;
  // The shadow pass's own flag depended on its origin, so it is worked out again with the x > 0
  // test of FinishStaffLines. A reach of 3000 with dx -2500 ends at 500 and counts; with dx -3000
  // it ends at 0 and does not. INT64_MIN is tested first because adding a negative dx to it would
  // overflow.
  ctx.staff_lines_drawn = r.lines_reach != INT64_MIN && r.lines_reach + dx > 0;
}

// Resets what a replay from the stream start builds up. It reads walk, staff_type and
// ctx.staff_entry, so these must be set before.
void DrawPass::BeginStaffPass() {
  ctx.stream_start = walk->stream().begin();
  // Entries of group 1 give part 1, those of group 2 give part 2.
  ctx.part_number = static_cast<int32_t>((ctx.staff_entry - kFirstPartEntry) / doc::kPartGroupSize) + 1;
  ctx.header_pending = 1;
  ctx.header_resume = 0;
  ctx.first_column_pending = 1;
  ctx.staff_lines_on = 0;
  ctx.staff_lines_drawn = false;
  marks.ResetSpans();
  sm = &SelectStaffMetrics(staff_type);
  notes.Reset();
  walk->Reset();
}

// The order matters: a pending header is drawn at the pen before SystemStart, beam data is
// prepared before the handler needs it, and Advance comes last so the handler still sees the
// event's own position.
void DrawPass::DrawEvent(Pos p) {
  LayoutWalk& w = *walk;
  if (pens) pens->Add(w.cursor().pen_x);
  if (ctx.header_pending) {
    ctx.header_pending = 0;
    ctx.header_resume = 1;
    DrawSystemHeader(p, HeaderStep::PartNumber,
                     Wrap32(int64_t{w.cursor().pen_x} + MarginUnitsToPixels(view, view.left_indent) +
                            view.page.outer_gap_x + view.page.unprintable_left));
  }
  w.SystemStart(p);
  // Noted a second time in case SystemStart moved the pen; the range must cover both positions for
  // PickResumePoint to judge what lies left of the view.
  if (pens) pens->Add(w.cursor().pen_x);
  BeamPrePass(*this, p);
  // Data bytes at the stream start belong to no event and draw nothing.
  if (const uint8_t code = w.stream().At(p); code >= 0x80) kDrawHandlerTable[code - 0x80](*this, p);
  w.Advance(p);
}

// Tells the caller how far the stream got. With 3 breaks, system 3 reports reached 3 and its start
// x, while system 4 also reports 3, which is below its number and ends the caller's loop.
DrawPass::SystemEnd DrawPass::NextSystemStart(SystemBreakWalk& b) {
  SystemEnd end;
  if (view.Paged()) {
    // Every pass adds the same widths whatever its start x, so the breaks of one walk give
    // each system's start without walking the stream again per system.
    if (!b.walked) b.breaks = SystemBreaksUpToEnd(), b.walked = true;
    end.reached = static_cast<size_t>(ctx.system_number) <= b.breaks.size() ? ctx.system_number
                                                                             : static_cast<int32_t>(b.breaks.size());
    if (end.reached == ctx.system_number)
      end.start_x = Wrap32(int64_t{b.breaks[static_cast<size_t>(end.reached - 1)]} - ctx.view_origin_x);
  } else {
    SkipToSystemEnd();
    end.reached = walk->cursor().system_index;
    end.start_x = walk->cursor().system_start_x;
  }
  return end;
}

// Gives the same result as SystemBreaks(end_system), including the stretch left in the view. With
// end_system 3 and 5 cached breaks it returns the first 3 and sets justification[2]; with only 2
// breaks it returns both and sets the stretch from the stream end.
std::vector<int32_t> DrawPass::SystemBreaksUpToEnd() {
  DrawResumeCache* cache = ResumeCache();
  if (!cache) return SystemBreaks(view.end_system);
  const Pos begin = walk->stream().begin();
  auto it = std::ranges::find(cache->streams, begin, &DrawResumeCache::Stream::begin);
  if (it == cache->streams.end()) {
    DrawResumeCache::Stream st{begin, {}, {}, 0};
    st.breaks = SystemBreaks(INT32_MAX, &st.justification);
    st.end_justification = view.measure_justification;
    cache->streams.push_back(std::move(st));
    it = cache->streams.end() - 1;
  }
  // Nothing after the page's last system is drawn.
  const size_t last = static_cast<size_t>(std::max(view.end_system, 1));
  // The minimum of 1 matches SystemBreaks, which records a break before testing the limit and so
  // returns one even for a limit of 0.
  const size_t n = std::min(it->breaks.size(), last);
  // The view's stretch as that walk would have left it.
  view.measure_justification = last <= it->breaks.size() ? it->justification[last - 1] : it->end_justification;
  return {it->breaks.begin(), it->breaks.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Walks without drawing and without taking off the view origin, so the positions are absolute and
// can be reused for any scroll. Element k is where the system with index k ends.
std::vector<int32_t> DrawPass::SystemBreaks(int32_t last, std::vector<int32_t>* justification) {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  std::vector<int32_t> out;
  w.Reset();
  for (Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    w.Advance(p);
    if (static_cast<size_t>(w.cursor().system_index) > out.size()) {
      out.push_back(w.cursor().system_start_x);
      if (justification) justification->push_back(view.measure_justification);
      if (static_cast<int64_t>(out.size()) >= last) return out;  // nothing later is drawn
    }
    // Tested after the walk has taken the end event, so a system closed by that event is still
    // recorded.
    if (s.At(p) == doc::EV_END) return out;
  }
}

// Walks from the same shifted start as DrawStaffOnSystem, without drawing, and leaves the result
// in the walk's cursor, where NextSystemStart reads it.
void DrawPass::SkipToSystemEnd() {
  LayoutWalk& w = *walk;
  const doc::StreamView& s = w.stream();
  w.Reset();
  w.cursor().pen_x = Wrap32(int64_t{w.cursor().pen_x} - ctx.view_origin_x);
  for (Pos p = s.begin();; p = doc::SkipEvent(s, p)) {
    if (view.Paged() ? w.cursor().system_index == ctx.system_number : w.cursor().pen_x >= ctx.view_limit_x) return;
    w.SystemStart(p);
    w.Advance(p);
    if (s.At(p) == doc::EV_END) return;
  }
}

// --- drawing helpers ----------------------------------------------------------------------

DrawPass::RecordTop DrawPass::StaffRecordTopY(Pos entry) const {
  // Adds up the heights of the visible records before the entry, then its own gap, less the
  // scroll. The offset of the current system is not included.
  RecordTop r;
  int64_t y = PageTopPixels(view);
  Pos e = SkipHiddenParts(view, doc::kDirOffset);
  for (; e < entry; e = NextVisibleEntry(view, e)) {
    if (e >= doc::kEndEntry) {
      r.past_end = true;
      break;
    }
    y += VerticalUnitsToPixels(view, StaffRecordHeight(doc, view, e));
  }
  r.y = Wrap32(y + VerticalUnitsToPixels(view, doc::EntryGap(doc, entry)) - view.scroll_y);
  return r;
}

// The low byte is the step; smaller steps lie lower. Codes 0x100 to 0x1FF stay on this staff,
// 0x200 and above use the staff four entries back, and lower codes the one four entries on. Code
// 0x142 gives U(6000) + U(250) below the staff top. On tablature the step is 8000 units and the
// staff choice is not read.
int32_t DrawPass::StaffStepY(int32_t code) const {
  const int32_t s = code & 0xFF;
  if (IsTab()) {
    return Wrap32(int64_t{ctx.staff_top_y} + U((0x44 - (code - 0x100)) * 8000) + U(250));
  }
  const int32_t offset = U((0x44 - s) * 3000) + U(250);
  if (code >= 0x100 && code < 0x200) return Wrap32(int64_t{ctx.staff_top_y} + offset);
  const Pos other = code >= 0x200 ? ctx.staff_entry - 4 * doc::kDirEntrySize : ctx.staff_entry + 4 * doc::kDirEntrySize;
  // Taking the difference of two record tops cancels the scroll, while staff_top_y supplies the
  // offset of the current system.
  return Wrap32(int64_t{ctx.staff_top_y} + StaffRecordTopY(other).y - StaffRecordTopY(ctx.staff_entry).y + offset);
}

// Ordinary staves are black; an overlay staff is blue in the compact view and elsewhere reports
// that it is not to be drawn.
OverlayColour DrawPass::OverlayStaffColour() const {
  if (!ctx.overlay_staff) return {kBlack, true};
  if (ctx.compact_staff) return {kBlue, true};
  return {kBlack, false};
}

void DrawPass::StaffLinesStart(int32_t x) {
  StartRunningLines(*this, x);
  // A call while a span is open keeps the earlier start, so the lines run on from there.
  if (!ctx.staff_lines_on) ctx.staff_lines_start_x = x;
  ctx.staff_lines_on = 1;
}

void DrawPass::FinishStaffLines(int32_t x) {
  FinishRunningLines(*this, x);
  if (!ctx.staff_lines_on) return;
  // Cleared before the early returns below, so a span that is hidden or outside the view still
  // counts as finished.
  ctx.staff_lines_on = 0;
  ctx.staff_lines_end_x = x;
  const OverlayColour oc = OverlayStaffColour();
  if (!oc.draw) return;
  // Recorded before the view test, since a shadow pass works from origin 0 and needs the reach of
  // spans that its own limits would reject.
  lines_reach = std::max<int64_t>(lines_reach, x);
  const int32_t start = ctx.staff_lines_start_x;
  if (start >= ctx.view_limit_x || x <= 0) return;
  const platform::Pen saved = canvas.GetPen();
  if (oc.colour == kBlue) canvas.SetPen(platform::Pen{GetControlPaletteColour(1), 1, false});
  const int32_t x0 = std::max(start, 0);
  const int32_t x1 = std::min(x, ctx.view_limit_x);
  for (int32_t i = 0; i < sm->line_count(); ++i) {
    // The offset is converted from the full multiple, not summed from rounded spacings, so
    // rounding errors do not build up from line to line.
    const int32_t top = Wrap32(int64_t{ctx.staff_top_y} + U(i * sm->line_spacing()));
    FillRect(x0, top, x1, Wrap32(int64_t{top} + U(sm->line_thickness())));
  }
  ctx.staff_lines_drawn = true;
  if (oc.colour == kBlue) canvas.SetPen(saved);
}

// Uses the first n of the context's 8 points. A shape wholly left of or above the view is skipped,
// while one touching x 0 or y 0 is drawn.
void DrawPass::FillPolygon(int n) {
  const auto pts = std::span<const Point>(ctx.polygon_points.data(), static_cast<size_t>(n));
  int32_t right = INT32_MIN, bottom = INT32_MIN;
  for (const Point& p : pts) {
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  if (right < 0 || bottom < 0) return;
  canvas.DrawPolygon(pts);
  canvas.DrawPolyline(pts);
}

// Overwrites the first four shared polygon points, so a caller building its own shape there must
// fill it before using this.
void DrawPass::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ctx.polygon_points[0] = {left, top};
  ctx.polygon_points[1] = {right, top};
  ctx.polygon_points[2] = {right, bottom};
  ctx.polygon_points[3] = {left, bottom};
  FillPolygon(4);
}

void DrawPass::Glyph(uint8_t colour, GlyphSlot slot, int32_t x, int32_t y) const {
  DrawGlyph(canvas, glyphs, colour, slot, x, y);
}

// Leaves x and y unchanged when the event is too short to hold the pair or the first byte is 0x80
// or more. A byte equal to NUDGE_BIAS means no shift on that axis.
void DrawPass::ApplyEventNudge(Pos ev, uint32_t i, int32_t& x, int32_t& y) const {
  if (!doc::EventHasByte(stream(), ev, i + 1)) return;
  const uint8_t bx = doc::EventByte(stream(), ev, i);
  if (bx >= 0x80) return;
  x = Wrap32(int64_t{x} + NudgeToPixels(view, bx - doc::NUDGE_BIAS));
  y = Wrap32(int64_t{y} + NudgeToPixels(view, doc::EventByte(stream(), ev, i + 1) - doc::NUDGE_BIAS));
}

// Expects the ten digit glyphs in consecutive slots from row. For 127 it places 7, then 2, then 1,
// moving left by each glyph's width before drawing it. The test at the loop's end makes 0 draw one
// digit.
void DrawPass::DigitsRightAligned(uint8_t colour, GlyphSlot row, uint32_t value, int32_t right, int32_t y) const {
  int32_t x = right;
  do {
    const GlyphSlot slot = row + static_cast<GlyphSlot>(value % 10);
    x -= GlyphWidth(slot);
    Glyph(colour, slot, x, y);
    value /= 10;
  } while (value > 0);
}

}  // namespace melodar::render
