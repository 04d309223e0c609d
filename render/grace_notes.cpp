// Grace notes before or after their column: small heads, their accidentals, the beams and
// stems of a beamed group, and the slur to the main notes.
#include <algorithm>
#include <array>
#include <vector>

#include "core/doc/score_stream.h"
#include "render/draw_pass.h"
#include "render/marks.h"
#include "render/note_drawing.h"

namespace melodar::render {

using doc::Pos;
using platform::Point;

namespace {

constexpr GlyphSlot kGraceSingle = glyph_row::kGraceNotes;         // form 0
constexpr GlyphSlot kGraceGroupMember = glyph_row::kGraceNotes + 1;  // form 2
constexpr GlyphSlot kGraceQuarter = glyph_row::kGraceNotes + 2;    // form 1, written as a quarter
constexpr GlyphSlot kGraceOnBeat = glyph_row::kGraceNotes + 3;     // form 1, other values
constexpr GlyphSlot kGraceAfter = glyph_row::kGraceNotes + 4;      // form 4
// Slot 331 + 5 = 336 is the last slot of the glyph table. Accidental values 6 and 7 would fall
// past it, so Head leaves them out.
constexpr uint8_t kLastAccidental = 5;                             // double flat
constexpr uint8_t kDefaultSlurStep = 0x3C;                         // bottom line

// The operands are 64-bit so that sums and negated terms cannot overflow before Wrap32 brings the
// result back to 32 bits.
int32_t Add(int64_t a, int64_t b) { return Wrap32(a + b); }

bool IsMainNote(uint8_t c) {
  return c == doc::EV_NOTE || c == doc::EV_PERC_NOTE || c == doc::EV_TUPLET_NOTE || c == doc::EV_TUPLET_PERC_NOTE;
}
bool IsStepEvent(uint8_t c) { return c == doc::EV_STEP || c == doc::EV_TUPLET_STEP || c == doc::EV_TUPLET_END; }

int32_t StepY(const DrawPass& pass, uint8_t step) { return pass.StaffStepY(0x100 + (step & 0x7F)); }

// The lowest main note after the grace note in its column, or the bottom line.
uint8_t LowestFollowingNote(const doc::StreamView& s, Pos ev) {
  // -1 means that no note has been met yet; 0 cannot mark this because it is a possible step byte.
  int32_t lowest = -1;
  for (Pos p = doc::SkipEvent(s, ev); s.At(p) != doc::EV_END && !IsStepEvent(s.At(p)); p = doc::SkipEvent(s, p)) {
    if (IsMainNote(s.At(p))) {
      const uint8_t step = doc::EventByte(s, p, 1);
      if (lowest < 0 || step < lowest) lowest = step;
    }
  }
  return lowest < 0 ? kDefaultSlurStep : static_cast<uint8_t>(lowest);
}

// The lowest main note before it, back to a rest, a step event or the stream start.
uint8_t LowestPrecedingNote(const doc::StreamView& s, Pos ev) {
  int32_t lowest = -1;
  for (Pos p = ev; p > s.begin();) {
    p = doc::PrevEvent(s, p);
    const uint8_t c = s.At(p);
    if (c == doc::EV_REST || c == doc::EV_TUPLET_REST || IsStepEvent(c)) break;
    if (IsMainNote(c)) {
      const uint8_t step = doc::EventByte(s, p, 1);
      if (lowest < 0 || step < lowest) lowest = step;
    }
  }
  return lowest < 0 ? kDefaultSlurStep : static_cast<uint8_t>(lowest);
}

// The height at x of the straight line through a and b. With a = (0, 10), b = (8, 14) and x = 2 it
// gives 10 + 4 * 2 / 8 = 11. A vertical line would divide by zero, so it gives a.y.
int32_t ChordY(Point a, Point b, int32_t x) {
  if (a.x == b.x) return a.y;
  return Add(a.y, MulDiv(int64_t{b.y} - a.y, int64_t{x} - a.x, int64_t{b.x} - a.x));
}

// Draws a closed crescent: one curve from a to b, then one back to a whose control points lie
// `thick` lower. The control points sit a quarter of the width in from each end and the same
// distance below the chord. For a = (0, 0) and b = (40, 0), q is 10 and the outward curve bends
// through (10, 10) and (30, 10), so wider slurs hang deeper.
void GraceSlur(DrawPass& pass, Point a, Point b) {
  if (a.x == b.x || a.x >= pass.ctx.view_limit_x || b.x < 0) return;
  const int32_t q = static_cast<int32_t>((int64_t{b.x} - a.x) / 4);
  const int32_t x1 = Add(a.x, q), x3 = Add(b.x, -int64_t{q});
  const int32_t iy1 = ChordY(a, b, x1), iy3 = ChordY(a, b, x3);
  const int32_t thick = pass.U(1000);
  platform::Path path;
  path.MoveTo(a)
      .CubicTo({x1, Add(iy1, q)}, {x3, Add(iy3, q)}, b)
      .CubicTo({x3, Add(int64_t{iy3} + q, thick)}, {x1, Add(int64_t{iy1} + q, thick)}, a)
      .Close();
  pass.canvas.StrokeAndFillPath(path);
}

void Head(DrawPass& pass, Pos ev, GlyphSlot slot, int32_t x, int32_t y) {
  const doc::StreamView& s = pass.stream();
  const uint8_t flags = doc::EventByte(s, ev, 2);
  const uint8_t accidental = flags & 7;
  if (accidental != 0 && accidental <= kLastAccidental) {
    pass.Glyph(kBlack, glyph_row::kGraceAccidentals + accidental, Add(x, -int64_t{pass.U(4000)}), y);
  }
  pass.Glyph(NoteColour(pass, ev), slot, x, y);
}

struct GroupMember {
  int32_t index;
  uint8_t step;
};

// The form-2 grace notes of the column around `ev`.
std::vector<GroupMember> GroupMembers(const doc::StreamView& s, Pos ev) {
  Pos start = ev;
  while (start > s.begin()) {
    // Walks back to the first event of the column, so that a call made for any member collects the
    // same group.
    const Pos prev = doc::PrevEvent(s, start);
    if (IsStepEvent(s.At(prev))) break;
    start = prev;
  }
  std::vector<GroupMember> out;
  for (Pos p = start; s.At(p) != doc::EV_END && !IsStepEvent(s.At(p)); p = doc::SkipEvent(s, p)) {
    if (s.At(p) != doc::EV_GRACE_NOTE) continue;
    // The low three bits hold the form and the upper five the member's index: 0x12 is form 2,
    // index 2.
    const uint8_t form = doc::EventByte(s, p, 4);
    if ((form & 7) == 2) out.push_back({form >> 3, doc::EventByte(s, p, 1)});
  }
  return out;
}

// Draws the head and stem of `ev` together with the beams of its group. The beam ends come from
// the whole group, not from `ev`, so the calls for the different members put the beams in the same
// place.
void DrawGraceGroup(DrawPass& pass, Pos ev) {
  const doc::StreamView& s = pass.stream();
  const std::vector<GroupMember> members = GroupMembers(s, ev);
  if (members.empty()) return;
  const int32_t own = doc::EventByte(s, ev, 4) >> 3;
  int32_t c = 0;
  // c is the highest index, not the member count less one. Positions follow the indices, so a
  // missing index leaves a gap.
  for (const GroupMember& m : members) c = std::max(c, m.index);
  // The front member stands in when index 0 is absent. If an index occurs twice, the later event
  // wins.
  uint8_t first = members.front().step, last = members.front().step;
  for (const GroupMember& m : members) {
    if (m.index == 0) first = m.step;
    if (m.index == c) last = m.step;
  }
  uint8_t highest_other = 0;
  for (const GroupMember& m : members) {
    if (m.index != 0 && m.index != c) highest_other = std::max(highest_other, m.step);
  }
  const uint8_t F = first, L = last, M = highest_other;
  const int32_t pen = pass.PenX();
  const int32_t u8 = pass.U(8000);
  const int32_t head_y = StepY(pass, doc::EventByte(s, ev, 1));
  Head(pass, ev, kGraceGroupMember, Add(int64_t{pen} - u8, -int64_t{u8} * (c - own)), head_y);

  // The beams run from the left edge of the first stem to the right edge of the last. These match
  // xs0 for own = 0 and xs for own = c below.
  const int32_t xl = Add(int64_t{pen} - int64_t{u8} * (c + 1) + pass.U(4000), -int64_t{pass.U(250)});
  const int32_t xr = Add(int64_t{pen} - u8, pass.U(4000));
  int32_t yl = 0, yr = 0;
  // The beam slopes by at most one step towards the outer member.
  if (F < L) {
    // An inner note at least as high as the higher end makes the beam level, at that note's
    // height.
    if (M >= L) {
      yl = yr = StepY(pass, M);
    } else {
      yr = StepY(pass, L);
      // With F = 2, L = 6 and M = 4 the left end goes halfway from step 6 to step 4, one step
      // below the right end. With F = 5 it goes half a step.
      yl = Add(yr, (int64_t{StepY(pass, std::max<int32_t>(L - 2, F))} - yr) / 2);
    }
  } else if (M >= F) {
    yl = yr = StepY(pass, M);
  } else {
    yl = StepY(pass, F);
    yr = Add(yl, (int64_t{StepY(pass, std::max<int32_t>(F - 2, L))} - yl) / 2);
  }
  yl = Add(yl, -int64_t{pass.U(9000)});
  yr = Add(yr, -int64_t{pass.U(9000)});
  auto& pt = pass.ctx.polygon_points;
  for (int32_t beam = 0; beam < 2; ++beam) {
    // The second beam starts 2250 below the first and each is 1499 deep, which leaves a gap of
    // about 751 between them.
    const int32_t d = pass.U(2250) * beam;
    pt[0] = {xl, Add(yl, d)};
    pt[1] = {xl, Add(int64_t{yl} + d, pass.U(1499))};
    pt[2] = {xr, Add(int64_t{yr} + d, pass.U(1499))};
    pt[3] = {xr, Add(yr, d)};
    pass.FillPolygon(4);
  }
  const auto beam_y = [&](int32_t x) { return ChordY({xl, yl}, {xr, yr}, x); };
  const int32_t xs = Add(int64_t{pen} - int64_t{u8} * (c - own + 1), pass.U(4000));
  const int32_t xs0 = Add(xs, -int64_t{pass.U(250)});
  // The stem's top corners follow the beam's slope at their own x, so the stem ends flush with the
  // upper beam edge.
  pt[0] = {xs0, head_y};
  pt[1] = {xs0, beam_y(xs0)};
  pt[2] = {xs, beam_y(xs)};
  pt[3] = {xs, head_y};
  pass.FillPolygon(4);
  GraceSlur(pass, {Add(int64_t{pen} - int64_t{u8} * (c + 1), pass.U(2000)), Add(StepY(pass, F), pass.U(3000))},
            {pen, Add(StepY(pass, LowestFollowingNote(s, ev)), pass.U(5000))});
}

}  // namespace

void DrawGraceNote(DrawPass& pass, Pos ev) {
  // system_number counts from 1 and system_index from 0; grace notes outside the system being
  // drawn are skipped.
  if (pass.ctx.system_number - 1 != pass.cursor().system_index) return;
  const doc::StreamView& s = pass.stream();
  const uint8_t form = doc::EventByte(s, ev, 4) & 7;
  const int32_t pen = pass.PenX();
  const int32_t y = StepY(pass, doc::EventByte(s, ev, 1));
  switch (form) {
    case 0:
    case 1: {
      const GlyphSlot slot = form == 0 ? kGraceSingle : doc::EventByte(s, ev, 5) == 0x1F ? kGraceQuarter : kGraceOnBeat;
      Head(pass, ev, slot, Add(pen, -int64_t{pass.U(8000)}), y);
      GraceSlur(pass, {Add(pen, -int64_t{pass.U(6000)}), Add(y, pass.U(3000))},
                {pen, Add(StepY(pass, LowestFollowingNote(s, ev)), pass.U(5000))});
      return;
    }
    case 2:
      DrawGraceGroup(pass, ev);
      return;
    case 4:
      // A grace note after the column stands right of the pen, so its slur runs the other way
      // round: from the main notes before it to a point 2000 units right of the head's drawing
      // point.
      Head(pass, ev, kGraceAfter, Add(pen, pass.U(16000)), y);
      GraceSlur(pass, {Add(pen, pass.U(8000)), Add(StepY(pass, LowestPrecedingNote(s, ev)), pass.U(5000))},
                {Add(pen, pass.U(18000)), Add(y, pass.U(3000))});
      return;
    default:
      return;
  }
}

}  // namespace melodar::render
