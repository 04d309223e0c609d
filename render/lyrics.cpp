// Lyric lines: each TAB-separated item of the text written at the x of its syllable slot in
// the owning staff's layout, system by system as the staves are drawn.
#include <algorithm>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/header_blocks.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/score_stream.h"
#include "platform/text/lyric_text.h"
#include "render/draw_pass.h"
#include "render/marks.h"
#include "render/pagination.h"
#include "render/staff_records.h"

namespace melodar::render {

using doc::Pos;
using platform::FontCharset;

namespace {

constexpr size_t kDisplayRoom = 512;
constexpr int32_t kSyllableOffsetUnits = doc::kSyllableWidth;
constexpr int32_t kCullReach = 1024;  // syllables further left of the view draw nothing

// The walk of a lyric line that draws nothing, from pen x 0: where each system starts.
std::vector<LyricResumePoint> LyricResumePoints(LayoutWalk& w) {
  // Each entry of the result is a state from which a later draw can go on: the event, the walk
  // saved before it, the number of slots already passed and the measure factor in force there.
  const doc::StreamView& s = w.stream();
  ViewState& v = w.view();
  const int32_t saved_measure = v.measure_justification;
  std::vector<LyricResumePoint> out;
  w.Reset();
  size_t item = 0;
  PenRange pens;
  for (Pos p = s.begin(); s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
    // Entry i belongs to zero-based system i. If the index jumps, the same event fills the gap:
    // with two entries and system index 3, entries 2 and 3 are both pushed here. The state is
    // saved before SystemStart because DrawOnSystem calls SystemStart itself for the event it
    // resumes at.
    while (static_cast<int64_t>(out.size()) <= w.cursor().system_index)
      out.push_back({p, w.Save(), item, v.measure_justification, pens});
    w.SystemStart(p);
    pens.Add(w.cursor().pen_x);
    // Counts slots of every kind, just as the loop in DrawOnSystem does; if the two counts
    // differed, a resumed draw would pair syllables with the wrong notes.
    if (doc::GetSyllableSlot(s, p).kind != doc::SlotKind::kNone) ++item;
    w.Advance(p);
  }
  // The view is shared with the drawing in progress, so the factor it had before this walk is put
  // back.
  v.measure_justification = saved_measure;
  return out;
}

// Takes 64-bit arguments so that neither the sum nor a negated operand overflows before Wrap32
// brings the result back to 32 bits.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

struct LyricFont {
  platform::FontSpec spec;
  FontCharset charset = FontCharset::Other;
};

// The height follows the zoom in thousandths: a stored height of 12 at zoom 500 gives 6. A result
// of zero or less makes DrawLyricRecord draw nothing.
LyricFont MakeLyricFont(DrawPass& pass) {
  const doc::FontRecord r = doc::GetLyricsFont(pass.doc);
  LyricFont f;
  f.spec.height = MulDiv(r.height, pass.view.zoom, 1000);
  f.spec.weight = r.Weight();
  f.spec.italic = r.italic != 0;
  f.spec.underline = r.underline != 0;
  f.spec.strike_out = r.strike_out != 0;
  const auto face = r.FaceBytes();
  const std::string_view face_bytes(reinterpret_cast<const char*>(face.data()), face.size());
  f.charset = FaceCharset(face_bytes);
  // The face name is decoded as Shift-JIS whatever the charset found above; that charset governs
  // only the lyric text.
  f.spec.face = platform::Utf16ToUtf8(pass.text_codecs.Decode(face_bytes, FontCharset::ShiftJis));
  return f;
}

class LyricLineDrawer {
 public:
  // Holds the text as a span and the font by reference, so the caller must keep the image and the
  // font alive as long as the drawer.
  LyricLineDrawer(DrawPass& pass, std::span<const uint8_t> text, const LyricFont& font)
      : pass_(pass), text_(text), line_(platform::SplitLyricItems(text)), font_(font) {}

  // `resume`: the line's resume points, or nothing to walk from the stream start.
  void DrawOnSystem(const std::vector<LyricResumePoint>* resume) {
    // The walk comes from the pass, so DrawLyricRecord must have put the owning staff's walk there
    // before this runs.
    LayoutWalk& w = *pass_.walk;
    const doc::StreamView& s = w.stream();
    ViewState& v = pass_.view;
    w.Reset();
    const int32_t dx = -pass_.ctx.view_origin_x;
    w.cursor().pen_x = Add(w.cursor().pen_x, dx);
    size_t item = 0;
    Pos p = s.begin();
    if (const LyricResumePoint* r = resume ? PickResumePoint(*resume, pass_.ctx.system_number, dx, kCullReach)
                                           : nullptr) {
      // The points are stored for a pen starting at 0 and are shared between draws, so a copy is
      // shifted to this view's origin. Pen and system start move together to keep their distance.
      LayoutWalkState ws = r->walk;
      ws.cursor.pen_x = Add(ws.cursor.pen_x, dx);
      ws.cursor.system_start_x = Add(ws.cursor.system_start_x, dx);
      w.Restore(ws);
      v.measure_justification = r->measure_justification;
      item = r->item;
      p = r->event;
    }
    for (; s.At(p) != doc::EV_END; p = doc::SkipEvent(s, p)) {
      LayoutCursor& c = w.cursor();
      if (v.Paged()) {
        // The cursor counts systems from 0, system_number from 1. For system_number 3 the factor
        // below is set on reaching index 2, and the walk stops at index 3.
        if (c.system_index == pass_.ctx.system_number) break;
        if (c.system_index == pass_.ctx.system_number - 1 && pass_.ctx.system_justify_base != -1) {
          v.measure_justification = v.system_justification = pass_.ctx.system_justify_base;
          // The value -1 marks the factor as taken, so the following events of the system don't
          // set it again.
          pass_.ctx.system_justify_base = -1;
        }
      } else if (c.pen_x >= pass_.ctx.view_limit_x) {
        break;
      }
      w.SystemStart(p);
      const doc::SyllableSlot slot = doc::GetSyllableSlot(s, p);
      if (slot.kind != doc::SlotKind::kNone) {
        const bool centred = slot.kind == doc::SlotKind::kSyllable;
        const int32_t offset =
            Add(NudgeToPixels(v, centred ? slot.nudge : 0), centred ? pass_.U(kSyllableOffsetUnits) : 0);
        // Called for slots of earlier systems too when the walk starts before the wanted one; the
        // pen test in DrawSyllable drops those far to the left.
        DrawSyllable(item, offset, centred);
        ++item;
      }
      w.Advance(p);
    }
  }

 private:
  void DrawSyllable(size_t index, int32_t offset, bool centred) {
    // A line with fewer items than slots leaves the remaining slots bare. An empty item also draws
    // nothing, but the caller still counts its slot.
    if (index >= line_.items.size()) return;
    const platform::LyricItem& item = line_.items[index];
    if (item.length == 0) return;
    const int32_t pen = pass_.PenX();
    if (pen < -kCullReach) return;
    int32_t x = Add(pen, offset);
    const int32_t y = Add(pass_.ctx.staff_top_y, -int64_t{font_.spec.height});
    const std::u16string shown =
        pass_.text_codecs.Decode(MakeLyricDisplayText(platform::LyricItemText(text_, item), font_.charset), font_.charset);
    platform::Canvas& c = pass_.canvas;
    // Centring needs the width of the decoded text in the current canvas font, so DrawLyricRecord
    // sets the font first. A width of 31 moves the text left by 15.
    if (centred) x = Add(x, -int64_t{c.MeasureText(shown).width / 2});
    c.DrawText(x, y, shown);
  }

  DrawPass& pass_;
  std::span<const uint8_t> text_;
  platform::LyricLine line_;
  const LyricFont& font_;
};

}  // namespace

// Copies unit by unit, so a two-byte character is either kept whole or replaced by one byte, never
// split.
std::string MakeLyricDisplayText(std::string_view text, FontCharset charset) {
  std::string out;
  const bool sjis = charset == FontCharset::ShiftJis;
  for (size_t i = 0; i < text.size() && out.size() < kDisplayRoom;) {
    const size_t n = platform::DocTextUnitLength(text, i);
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (n == 2 && b == platform::kDocTextEscape) {
      // An escaped unit stands for its second byte, which only a font that isn't Shift-JIS shows;
      // a Shift-JIS font gets the placeholder instead.
      out.push_back(sjis ? static_cast<char>(platform::kUnshownChar) : text[i + 1]);
    } else if (n == 2) {
      if (!sjis) {
        out.push_back(static_cast<char>(platform::kUnshownChar));
      } else if (out.size() + 2 <= kDisplayRoom) {
        out.append(text.substr(i, 2));
      } else {
        // With 511 bytes written a pair no longer fits, and the text ends there rather than going
        // on with later single bytes.
        break;
      }
    } else {
      out.push_back(text[i]);
    }
    i += n;
  }
  return out;
}

void DrawLyricRecord(DrawPass& pass) {
  const doc::Document& d = pass.doc;
  DrawContext& ctx = pass.ctx;
  const Pos entry = ctx.staff_entry;
  const auto where = doc::DirEntryPosition(entry);
  if (!where || where->group < 1 || where->row < 5) return;
  const Pos owner = doc::DirEntryAddress(where->group, 1, 0);
  if (!IsStaffRecord(d, owner)) return;
  const doc::Section sec = doc::EntrySection(d, entry);
  const std::span<const uint8_t> image = d.Image();
  // The start is tested first so that the subtraction can't wrap. With an image of 100 bytes, a
  // section of 20 bytes from 90 is refused because only 10 are left.
  if (sec.begin > image.size() || sec.Size() > image.size() - sec.begin) return;
  const std::span<const uint8_t> text = image.subspan(sec.begin, sec.Size());
  const LyricFont font = MakeLyricFont(pass);
  // This is the last early return; from here on the canvas font, the text colour and pass.walk are
  // changed and must be restored at the end.
  if (font.spec.height <= 0) return;

  platform::Canvas& c = pass.canvas;
  const platform::FontSpec saved_font = c.GetFont();
  const platform::Rgb saved_colour = c.GetTextColour();
  c.SetFont(font.spec);
  c.SetTextColour({0, 0, 0});

  ViewState& v = pass.view;
  const int32_t gap = VerticalUnitsToPixels(v, doc::EntryGap(d, entry));
  const int32_t height = VerticalUnitsToPixels(v, StaffRecordHeight(d, v, entry));
  const doc::StreamView stream = doc::EntryStream(d, owner);
  LayoutWalk w(d, v, stream);
  LayoutWalk* const saved_walk = pass.walk;
  pass.walk = &w;
  LyricLineDrawer drawer(pass, text, font);
  DrawPass::SystemBreakWalk breaks;
  const std::vector<LyricResumePoint>* resume = nullptr;
  ctx.system_y_offset = 0;
  ctx.system_number = 1;
  ctx.view_origin_x = v.scroll_x;
  while (int64_t{ctx.running_y} + ctx.system_y_offset < int64_t{ctx.view_origin_y} + ctx.view_limit_y) {
    ctx.staff_top_y = Wrap32(int64_t{ctx.running_y} + gap - ctx.view_origin_y + ctx.system_y_offset);
    // A band above the view is skipped: lyrics reach no further than their own record.
    if (int64_t{ctx.running_y} + height + gap + ctx.system_y_offset >= ctx.view_origin_y &&
        ctx.system_number - 1 >= v.first_system) {
      // DrawOnSystem overwrites both factors, and the next system must start from the view's own
      // values.
      const int32_t saved_measure = v.measure_justification;
      const int32_t saved_system = v.system_justification;
      ctx.system_justify_base = pass.JustifyFactor(owner, ctx.system_number - 1);
      // The first two systems are walked from the stream start. From the third on, a paged view
      // with a cache looks up this entry's resume points, building them once if there are none.
      if (!resume && ctx.system_number >= 3) {
        if (DrawResumeCache* cache = v.Paged() ? pass.ResumeCache() : nullptr) {
          auto it = std::ranges::find(cache->lyrics, entry, &DrawResumeCache::Lyric::entry);
          if (it == cache->lyrics.end()) {
            LayoutWalk shadow(d, v, stream);
            cache->lyrics.push_back({entry, LyricResumePoints(shadow)});
            // push_back may invalidate iterators, so the new element is fetched afresh.
            it = cache->lyrics.end() - 1;
          }
          resume = &it->points;
        }
      }
      drawer.DrawOnSystem(resume);
      v.measure_justification = saved_measure;
      v.system_justification = saved_system;
    }
    // Runs for skipped systems as well, since the next system's x origin and the end test depend
    // on it.
    const DrawPass::SystemEnd end = pass.NextSystemStart(breaks);
    if (v.end_system == end.reached || end.reached < ctx.system_number) break;
    // Systems before first_system take up no height. With first_system 2, system numbers 1 and 2
    // add nothing and number 3 is drawn at offset 0.
    if (ctx.system_number - 1 >= v.first_system) {
      ctx.system_y_offset = Wrap32(int64_t{ctx.system_y_offset} + SystemGapPixels(v) + v.row_height);
    }
    ctx.view_origin_x = Wrap32(int64_t{end.start_x} + ctx.view_origin_x + v.scroll_x);
    ctx.system_number += 1;
  }
  // Must happen before returning, as pass.walk points to a local walk.
  pass.walk = saved_walk;
  c.SetFont(saved_font);
  c.SetTextColour(saved_colour);
}

}  // namespace melodar::render
