/*
 * Turns mouse movement into edits of the note or step at the cursor: length, shown value,
 * accidental, percussion head, fret, row, nudge and stem. A move step clears DragChanged, picks an
 * axis from the distance between LastMousePos and DragAnchor, and hands over to a drag function
 * that sets the flag again when something changed. The anchor is the shared memory between moves,
 * so the fret and stem drags leave unused pixels in it. Bytes written directly here are first
 * passed to RecordOverwrite, and an edited note is then auditioned. The last functions delete a
 * note while keeping its column filled.
 */
#include "editing/drag_note.h"

#include <algorithm>
#include <cstdlib>

#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/header_blocks.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/step_fields.h"

namespace melodar::editing {

namespace {

using doc::Pos;

// Percussion codes count as pitched here: the test really separates notes placed by staff step
// from tab notes, whose byte 4 is a fret.
constexpr bool IsPitchedNote(uint8_t c) {
  return c == doc::EV_NOTE || c == doc::EV_PERC_NOTE || c == doc::EV_TUPLET_NOTE || c == doc::EV_TUPLET_PERC_NOTE;
}
constexpr bool IsTabNote(uint8_t c) { return c == doc::EV_TAB_NOTE || c == doc::EV_TUPLET_TAB_NOTE; }
constexpr bool IsAnyNote(uint8_t c) { return IsPitchedNote(c) || IsTabNote(c); }
constexpr bool IsStepCode(uint8_t c) { return c == doc::EV_STEP || c == doc::EV_TUPLET_STEP; }

// Number of bytes handed to RecordOverwrite before a step event is changed. The tuplet form is one
// byte longer, so StepRecordLength must be asked with the code found in the stream.
constexpr uint32_t kStepRecordLength = 5;
constexpr uint32_t kTupletStepRecordLength = 6;
constexpr uint32_t StepRecordLength(uint8_t code) {
  return code == doc::EV_TUPLET_STEP ? kTupletStepRecordLength : kStepRecordLength;
}

constexpr uint16_t kKindPercFive = doc::SEC_STAFF_PERC_FIVE_LINE;
constexpr uint16_t kKindPercOne = doc::SEC_STAFF_PERC_ONE_LINE;
constexpr int kMaxFret = 26;
constexpr int32_t kFretPixels = 8;
constexpr int32_t kStemPixels = 3;
constexpr int kStemAdjustLimit = 7;
// This and the next two constants are masks for byte 2 of a step event. The stem adjustment takes
// the four bits of 0x3C and is stored with 8 added, so zero is 8 << 2 = 0x20 and the range -7 to 7
// becomes 1 to 15.
constexpr uint8_t kNoCentredRest = 0x40;
constexpr uint8_t kStemAdjustBits = 0x3C;
constexpr uint8_t kStemAdjustZero = 8 << 2;

// A pair of the percussion head cycle: the code and, for the codes with a head byte, the head.
struct HeadPair {
  uint8_t code;
  int head;  // -1: no head byte
};
// The order is the drag order, as DragPercHead moves between neighbours. It also matches the key
// map rows in DraggedNoteKey: no head byte is row 0, heads 0, 1 and 2 are rows 1, 2 and 3.
constexpr std::array<HeadPair, 4> kFiveLineHeads = {{{0xC1, -1}, {0xC2, 0}, {0xC2, 1}, {0xC2, 2}}};
constexpr std::array<HeadPair, 4> kFiveLineTupletHeads = {{{0xC5, -1}, {0xC6, 0}, {0xC6, 1}, {0xC6, 2}}};
constexpr std::array<HeadPair, 2> kOneLineHeads = {{{0xC1, -1}, {0xC2, 0}}};
constexpr std::array<HeadPair, 2> kOneLineTupletHeads = {{{0xC5, -1}, {0xC6, 0}}};
constexpr uint32_t kHeadByte = 4;

// Candidate rows of StaffRowFromMouseY by staff kind.
struct RowTable {
  // Offsets and threshold are in layout units relative to the staff's y; StaffRowFromMouseY
  // converts them to pixels. Rows count upward from first_row as the offset shrinks, so a higher
  // place on the staff has a larger row number.
  uint16_t kind;  // 0: every other kind
  uint8_t first_row;
  uint8_t rows;
  int32_t first_offset;
  int32_t offset_step;
  // Added to a row's offset to get its upper boundary. With rows 3000 apart, -1750 puts the
  // boundary 250 units past the midpoint; with 8000 and -4250 it is the same 250.
  int32_t threshold;
  // Taken when the mouse is above all the boundaries. It is the row after the last tested one, for
  // example 50 + 28 = 78.
  uint8_t fallback_row;
  bool partner;  // the partner follows GetPartnerStaff
};
// The catch-all entry must stay last, because StaffRowFromMouseY starts from back() and replaces
// it only when a kind matches.
constexpr std::array<RowTable, 5> kRowTables = {{
    {kKindPercOne, 66, 4, 6000, -3000, -1750, 70, false},
    {0x3006, 63, 5, 40000, -8000, -4250, 68, false},
    {0x3005, 64, 4, 32000, -8000, -4250, 68, false},
    {0x3004, 65, 3, 24000, -8000, -4250, 68, false},
    {0, 50, 28, 54000, -3000, -1750, 78, true},
}};

// Rows of the SongHeader's PercussionKeyMap.
constexpr uint32_t kPercKeyRowSize = 0x80;

uint16_t StaffKind(const doc::Document& d, Pos entry) { return doc::EntryType(d, entry) & doc::kTypeKindMask; }

doc::StreamView StreamOf(const DragContext& ctx) { return doc::EntryStream(ctx.doc, ctx.cursor.entry); }

// The dragged note when it lies in the current staff and has one of the accepted codes.
std::optional<uint8_t> DraggedCode(const DragContext& ctx, bool (*accept)(uint8_t)) {
  const doc::StreamView s = StreamOf(ctx);
  const Pos p = ctx.state.DraggedEvent;
  if (p == 0 || !s.Contains(p)) return std::nullopt;
  const uint8_t c = s.At(p);
  if (!accept(c)) return std::nullopt;
  return c;
}
bool AcceptPitched(uint8_t c) { return IsPitchedNote(c); }
bool AcceptTab(uint8_t c) { return IsTabNote(c); }

std::optional<Pos> CursorStep(const DragContext& ctx) {
  return FindModeEvent(StreamOf(ctx), ctx.cursor.event,
                       [](const doc::StreamView& s, Pos p) { return IsStepCode(s.At(p)); });
}

std::optional<int> StepLengthAt(const doc::StreamView& s, Pos p) {
  return s.At(p) == doc::EV_TUPLET_STEP ? doc::GetTupletStepLength(s, p) : doc::GetStepLength(s, p);
}

// Sets the flag but does not clear it, so a change made by one of two drags in the same move
// survives when the other reports none.
bool Changed(DragContext& ctx, bool changed) {
  if (changed) ctx.state.DragChanged = true;
  return changed;
}

// Moves a position that lies behind an edit at `at` by `delta` bytes.
void Shift(Pos& p, Pos at, int delta) {
  // The comparison is strict: a position equal to `at` stays. Callers choose `at` accordingly, and
  // the sum is formed in 64 bits so that a negative delta works.
  if (p > at) p = static_cast<Pos>(static_cast<int64_t>(p) + delta);
}

// Choosing the list by the current code keeps a tuplet note within tuplet codes. Swapping it for a
// plain code would break the event's layout.
std::span<const HeadPair> HeadCycleFor(uint16_t kind, uint8_t code) {
  const bool tuplet = code == doc::EV_TUPLET_NOTE || code == doc::EV_TUPLET_PERC_NOTE;
  if (kind == kKindPercFive) return tuplet ? std::span<const HeadPair>(kFiveLineTupletHeads) : kFiveLineHeads;
  return tuplet ? std::span<const HeadPair>(kOneLineTupletHeads) : kOneLineHeads;
}

// One step of the head cycle; the head byte is inserted or deleted behind the code byte, so the
// note keeps its place.
bool ApplyHeadPair(DragContext& ctx, const HeadPair& from, const HeadPair& to) {
  const Pos note = ctx.state.DraggedEvent;
  auto image = ctx.doc.Image();
  if (from.head < 0 && to.head >= 0) {
    if (!doc::InsertDocBytes(ctx.doc, ctx.At(), note + kHeadByte, 1)) return false;
    // Passing note + 3 moves a cursor at note + 4 or later, which is where the byte was inserted.
    // The deletion below passes note + 4 instead, because only positions behind the removed byte
    // slide back.
    Shift(ctx.cursor.event, note + kHeadByte - 1, 1);
  } else if (from.head >= 0 && to.head < 0) {
    if (!doc::DeleteDocBytes(ctx.doc, ctx.At(), note + kHeadByte, 1)) return false;
    Shift(ctx.cursor.event, note + kHeadByte, -1);
  }
  // Written only after the insertion or deletion succeeded, so the code does not announce a head
  // byte that is not there.
  image[note] = to.code;
  if (to.head >= 0) image[note + kHeadByte] = static_cast<uint8_t>(to.head);
  return true;
}

bool DragAccidental(DragContext& ctx) {
  // One call can take several steps when the mouse has moved far. The flag makes the first
  // successful step record the old bytes and lets later steps reuse that record.
  bool recorded = false;
  const Pos note = ctx.state.DraggedEvent;
  return StepAxis(ctx.state.LastMousePos.y, ctx.state.DragAnchor.y, [&](StepDir dir) {
    const uint8_t flags = ctx.doc.U8(note + 2);
    const auto* it = std::find(AccidentalCycle.begin(), AccidentalCycle.end(), flags & doc::NOTE_ACCIDENTAL_MASK);
    const std::optional<size_t> at = it == AccidentalCycle.end() ? std::nullopt
                                                                 : std::optional<size_t>(it - AccidentalCycle.begin());
    // Up (back on the y axis) goes toward double sharp, the list's end.
    const auto next = CycleListStep(AccidentalCycle.size(), at, dir == StepDir::kBack ? StepDir::kForward : StepDir::kBack);
    if (!next) return false;
    if (!recorded && !doc::RecordOverwrite(ctx.doc, ctx.At(), note, 3)) return false;
    recorded = true;
    // Only the accidental bits are replaced; the other flags in byte 2 are carried over.
    ctx.doc.Image()[note + 2] =
        static_cast<uint8_t>((flags & ~doc::NOTE_ACCIDENTAL_MASK) | AccidentalCycle[*next]);
    AuditionDraggedNote(ctx);
    return true;
  });
}

bool DragPercHead(DragContext& ctx, uint16_t kind) {
  bool recorded = false;
  const Pos note = ctx.state.DraggedEvent;
  return StepAxis(ctx.state.LastMousePos.y, ctx.state.DragAnchor.y, [&](StepDir dir) {
    const uint8_t code = ctx.doc.U8(note);
    const auto list = HeadCycleFor(kind, code);
    std::optional<size_t> at;
    for (size_t i = 0; i < list.size(); ++i) {
      // An entry with head -1 matches on the code alone, because such a note has no head byte and
      // byte note + 4 already belongs to the next event.
      if (list[i].code == code && (list[i].head < 0 || list[i].head == ctx.doc.U8(note + kHeadByte))) at = i;
      if (at) break;
    }
    const auto next = CycleListStep(list.size(), at, dir == StepDir::kBack ? StepDir::kForward : StepDir::kBack);
    if (!next) return false;
    if (!recorded && !doc::RecordOverwrite(ctx.doc, ctx.At(), note, 5)) return false;
    recorded = true;
    if (!ApplyHeadPair(ctx, list[*at], list[*next])) return false;
    AuditionDraggedNote(ctx);
    return true;
  });
}

// The shared part of the Shift row and string drags.
bool SetRowFromMouse(DragContext& ctx, bool (*accept)(uint8_t), bool tab) {
  if (!DraggedCode(ctx, accept)) return false;
  const Pos note = ctx.state.DraggedEvent;
  doc::NoteStep target = StaffRowFromMouseY(ctx.doc, ctx.cursor.entry, ctx.rows, ctx.state.LastMousePos.y,
                                            ctx.partner_option);
  if (tab) target.partner = 0;
  const doc::StreamView s = StreamOf(ctx);
  // Refuses a row that is already occupied in this column, which also covers the dragged note
  // resting on its own row.
  if (FindNoteInColumn(s, ctx.cursor.event, target)) return false;
  const uint8_t partner = (doc::EventByte(s, note, 3) & doc::NOTE_ATTR_PARTNER_MASK) >> 5;
  // A note cannot be dragged into another partner staff: only the step byte is written, and the
  // partner bits in byte 3 would still name the old one.
  if (partner != target.partner || doc::EventByte(s, note, 1) == target.step) return false;
  if (!doc::RecordOverwrite(ctx.doc, ctx.At(), note, 2)) return false;
  ctx.doc.Image()[note + 1] = target.step;
  ctx.state.DragAnchor.y = ctx.state.LastMousePos.y;
  ctx.state.DragChanged = true;
  AuditionDraggedNote(ctx);
  return true;
}

// One step of the dominant axis; a change on it discards the movement on the other.
bool DragDominantAxis(DragContext& ctx, bool (*horizontal)(DragContext&), bool (*vertical)(DragContext&)) {
  DragState& st = ctx.state;
  const int64_t dx = std::llabs(int64_t{st.LastMousePos.x} - st.DragAnchor.x);
  const int64_t dy = std::llabs(int64_t{st.LastMousePos.y} - st.DragAnchor.y);
  if (dx >= dy) {
    if (horizontal(ctx)) {
      st.DragAnchor.y = st.LastMousePos.y;
      return true;
    }
    return vertical(ctx);
  }
  if (vertical(ctx)) {
    st.DragAnchor.x = st.LastMousePos.x;
    return true;
  }
  return horizontal(ctx);
}

}  // namespace

void BeginTabNoteDrag(DragState& state, Pos note) { BeginDrag(state, kDragTabNote, note); }
void BeginNoteDrag(DragState& state, Pos note) { BeginDrag(state, kDragNote, note); }
void BeginLengthDrag(DragState& state, Pos event) { BeginDrag(state, kDragStepLength, event); }

namespace {
// Modes 1 and 2: Shift moves the note to another row or string and drags the shown value;
// otherwise the dominant axis changes the length or the note itself.
bool NoteModeStep(DragContext& ctx, bool (*row)(DragContext&), bool (*vertical)(DragContext&)) {
  ctx.state.DragChanged = false;
  if (ctx.keys.shift) {
    row(ctx);
    DragShownNoteValue(ctx);
  } else {
    DragDominantAxis(ctx, DragStepLength, vertical);
  }
  return ctx.state.DragChanged;
}
}  // namespace

bool NoteDragStep(DragContext& ctx) {
  if (ctx.keys.ctrl) {
    // Ctrl suspends the drag, but the flag must still be cleared, or the change from the last move
    // would be seen as new.
    ctx.state.DragChanged = false;
    return false;
  }
  return NoteModeStep(ctx, SetNoteRowFromMouse, DragNoteVertical);
}

// Ctrl is not tested here, unlike in the other two move steps.
bool TabNoteDragStep(DragContext& ctx) { return NoteModeStep(ctx, SetTabStringFromMouse, DragTabFret); }

bool LengthDragStep(DragContext& ctx) {
  ctx.state.DragChanged = false;
  if (ctx.keys.ctrl) return false;
  if (ctx.keys.shift) {
    DragShownNoteValue(ctx);
  } else {
    DragStepLength(ctx);
  }
  return ctx.state.DragChanged;
}

bool DragStepLength(DragContext& ctx) {
  if (!CursorStep(ctx)) return false;
  const bool changed = StepAxis(ctx.state.LastMousePos.x, ctx.state.DragAnchor.x, [&](StepDir dir) {
    // Looked up again in every step, because setting a length edits the stream and an earlier
    // position or view may no longer fit.
    const auto step = CursorStep(ctx);
    if (!step) return false;
    const doc::StreamView s = StreamOf(ctx);
    const bool tuplet = s.At(*step) == doc::EV_TUPLET_STEP;
    const auto current = StepLengthAt(s, *step);
    if (!current) return false;
    const auto next = OrderedListStep(StepLengthValues, *current, dir);
    if (!next) return false;
    if (tuplet) {
      SetTupletNoteLengthAtCursor(ctx.doc, ctx.At(), ctx.cursor, *next);
    } else {
      SetNoteLengthAtCursor(ctx.doc, ctx.At(), ctx.cursor, *next);
    }
    // A backward step counts as a change without a check. A forward step is confirmed by reading
    // the length back, so it counts only if the stored length really differs.
    if (dir == StepDir::kBack) return true;
    const auto after = CursorStep(ctx);
    return after && StepLengthAt(StreamOf(ctx), *after) != current;
  });
  return Changed(ctx, changed);
}

// Changes the value in byte 3 of the step and leaves the length itself alone. The byte holds the
// value minus one: a shown value of 4 is stored as 3, and 128 as 127, which still fits the seven
// bits kept.
bool DragShownNoteValue(DragContext& ctx) {
  if (!CursorStep(ctx)) return false;
  const bool changed = StepAxis(ctx.state.LastMousePos.x, ctx.state.DragAnchor.x, [&](StepDir dir) {
    const auto step = CursorStep(ctx);
    if (!step) return false;
    const doc::StreamView s = StreamOf(ctx);
    const uint8_t code = s.At(*step);
    if (!doc::EventHasByte(s, *step, 3)) return false;
    const int current = doc::EventByte(s, *step, 3) + 1;
    const auto next = OrderedListStep(ShownNoteValues, current, dir);
    if (!next) return false;
    if (!doc::RecordOverwrite(ctx.doc, ctx.At(), *step, StepRecordLength(code))) return false;
    const uint8_t stored = static_cast<uint8_t>((*next - 1) & 0x7F);
    ctx.doc.Image()[*step + 3] = stored;
    return dir == StepDir::kBack || stored + 1 != current;
  });
  return Changed(ctx, changed);
}

bool DragNoteVertical(DragContext& ctx) {
  if (!DraggedCode(ctx, AcceptPitched)) return false;
  const uint16_t kind = StaffKind(ctx.doc, ctx.cursor.entry);
  const bool changed =
      kind == kKindPercFive || kind == kKindPercOne ? DragPercHead(ctx, kind) : DragAccidental(ctx);
  return Changed(ctx, changed);
}

// Eight pixels make one fret, upward raising it. With the anchor at 100 and the mouse at 79 the
// difference is 21, so q = 2 and r = 5: fret 3 becomes 5 and the anchor moves to 84, keeping the 5
// spare pixels for the next move.
bool DragTabFret(DragContext& ctx) {
  if (!DraggedCode(ctx, AcceptTab)) return false;
  DragState& st = ctx.state;
  const Pos note = st.DraggedEvent;
  if (!doc::EventHasByte(StreamOf(ctx), note, 4)) return false;
  const int64_t diff = int64_t{st.DragAnchor.y} - st.LastMousePos.y;
  const int64_t q = diff / kFretPixels;
  const int64_t r = diff % kFretPixels;
  if (q == 0) return false;
  const int fret = ctx.doc.U8(note + 4);
  const int64_t f = fret + q;
  int new_fret = 0;
  if (f < 0) {
    if (fret == 0) return false;
    // At a limit the anchor moves only by the frets really used. From fret 3, anchor 100 and mouse
    // 150 give f = -3, so the fret becomes 0 and the anchor 124; the mouse has to come back to 116
    // before fret 1 appears. The upper limit mirrors this.
    st.DragAnchor.y += fret * kFretPixels;
    new_fret = 0;
  } else if (f > kMaxFret) {
    if (fret == kMaxFret) return false;
    st.DragAnchor.y += (fret - kMaxFret) * kFretPixels;
    new_fret = kMaxFret;
  } else {
    new_fret = static_cast<int>(f);
    st.DragAnchor.y = static_cast<int32_t>(st.LastMousePos.y + r);
  }
  if (!doc::RecordOverwrite(ctx.doc, ctx.At(), note, 5)) return false;
  ctx.doc.Image()[note + 4] = static_cast<uint8_t>(new_fret);
  st.DragChanged = true;
  AuditionDraggedNote(ctx);
  return true;
}

bool SetNoteRowFromMouse(DragContext& ctx) { return SetRowFromMouse(ctx, AcceptPitched, false); }
bool SetTabStringFromMouse(DragContext& ctx) { return SetRowFromMouse(ctx, AcceptTab, true); }

bool DragStepNudge(DragContext& ctx) {
  const auto step = CursorStep(ctx);
  if (!step || !doc::EventHasByte(StreamOf(ctx), *step, 4)) return false;
  // PixelDrag works on the raw byte, 0 to 127, while SetStepNudge is given the value with the bias
  // taken off.
  int value = ctx.doc.U8(*step + 4);
  if (!PixelDrag(ctx.state.LastMousePos.x, ctx.state.DragAnchor.x, value, 0, 127)) return false;
  if (!doc::RecordOverwrite(ctx.doc, ctx.At(), *step, StepRecordLength(ctx.doc.U8(*step)))) return false;
  doc::SetStepNudge(ctx.doc.Image(), *step, value - doc::NUDGE_BIAS);
  return Changed(ctx, true);
}

bool DragStemAdjust(DragContext& ctx) {
  const auto step = CursorStep(ctx);
  if (!step) return false;
  DragState& st = ctx.state;
  const int64_t diff = int64_t{st.DragAnchor.y} - st.LastMousePos.y;
  const int64_t q = diff / kStemPixels;
  const int64_t r = diff % kStemPixels;
  if (q == 0) return false;
  const int old = doc::GetStemAdjust(StreamOf(ctx), *step);
  // Works on the stored form, where 1 to 15 stands for -7 to 7. With old = 0, an upward drag of 10
  // pixels gives q = 3 and a = 11, so the adjustment becomes 3 and one pixel is left over.
  const int64_t a = old + 8 + q;
  int adjust = 0;
  if (a <= 1) {
    if (old == -kStemAdjustLimit) return false;
    // As with the frets, the anchor moves only by the units used. From old = 0, anchor 60 and
    // mouse 90 give a = -2; the result is -7 and the anchor moves 7 * 3 pixels to 81.
    st.DragAnchor.y += (old + 8 - 1) * kStemPixels;
    adjust = -kStemAdjustLimit;
  } else if (a >= 15) {
    if (old == kStemAdjustLimit) return false;
    st.DragAnchor.y += (old + 8 - 15) * kStemPixels;
    adjust = kStemAdjustLimit;
  } else {
    adjust = static_cast<int>(a - 8);
    st.DragAnchor.y = static_cast<int32_t>(st.LastMousePos.y + r);
  }
  if (!doc::RecordOverwrite(ctx.doc, ctx.At(), *step, StepRecordLength(ctx.doc.U8(*step)))) return false;
  doc::SetStemAdjust(ctx.doc.Image(), *step, adjust);
  return Changed(ctx, true);
}

// Tests the boundaries from the lowest row upward and returns the first one the mouse is on or
// below. For an ordinary staff the first boundary is 54000 - 1750 = 52250 units below the staff's
// y and gives row 50; the next, at 49250, gives row 51.
doc::NoteStep StaffRowFromMouseY(const doc::Document& d, Pos entry, const StaffRowGeometry& rows, int32_t y,
                                 int partner_option) {
  const uint16_t kind = StaffKind(d, entry);
  const RowTable* table = &kRowTables.back();
  for (const RowTable& t : kRowTables) {
    if (t.kind == kind) {
      table = &t;
      break;
    }
  }
  uint8_t partner = 0;
  if (table->partner) {
    const doc::PartnerResult pr = doc::GetPartnerStaff(d, entry, partner_option);
    // A failed lookup or a code outside 0 to 2 falls back to partner 0.
    if (pr.ok && pr.code >= 0 && pr.code <= 2) partner = static_cast<uint8_t>(pr.code);
  }
  const auto px = [&rows](int32_t u) { return rows.units_to_pixels ? rows.units_to_pixels(u) : u; };
  const int64_t staff_y = int64_t{rows.staff_y} - rows.scroll_y;
  for (uint8_t i = 0; i < table->rows; ++i) {
    const int32_t v = table->first_offset + table->offset_step * i;
    const int64_t threshold = staff_y + px(v) + px(table->threshold);
    // Unsigned, as the view compares them: a mouse above the window takes the first row.
    if (static_cast<uint32_t>(y) >= static_cast<uint32_t>(threshold)) {
      return {static_cast<uint8_t>(table->first_row + i), partner};
    }
  }
  return {table->fallback_row, partner};
}

// Groups count from 1 and channels from 0, so group 1 gives channel 0. The clamp keeps group 0 and
// groups above 16 within the sixteen MIDI channels.
int PartChannelOfEntry(Pos entry) { return std::clamp(doc::DirEntryGroup(entry) - 1, 0, 15); }

// Chooses the key by staff type: pitch context for ordinary staves, the part's drum map for
// one-line percussion, and the song's key map for five-line percussion. Tab notes and other
// percussion kinds give no key, so the audition stays silent.
std::optional<uint8_t> DraggedNoteKey(const doc::Document& d, Pos entry, Pos note) {
  const doc::StreamView s = doc::EntryStream(d, entry);
  if (!s.Contains(note)) return std::nullopt;
  const uint8_t code = s.At(note);
  if (!IsPitchedNote(code)) return std::nullopt;
  const uint16_t type = doc::EntryType(d, entry);
  const uint16_t kind = type & doc::kTypeKindMask;
  const auto pitched_key = [&]() -> std::optional<uint8_t> {
    const auto pitch = doc::GetNotePitch(s, note);
    if (!pitch) return std::nullopt;
    const doc::PitchContext ctx = doc::ComputePitchContext(d, entry, note);
    return doc::StepToMidiKey(ctx, pitch->step, pitch->partner, pitch->accidental);
  };
  const bool head_code = code == doc::EV_PERC_NOTE || code == doc::EV_TUPLET_PERC_NOTE;
  if ((type & doc::kTypePercussionMask) == doc::SEC_STAFF) return pitched_key();
  if (kind == kKindPercOne) {
    // Steps 66 to 70, the rows of the one-line table, become slots 0 to 4, and notes with a head
    // byte use the next five. Step 68 with a head byte is slot 68 - 66 + 5 = 7.
    const int slot = doc::EventByte(s, note, 1) - 0x42 + (head_code ? 5 : 0);
    const doc::DrumMap map = doc::GetDrumMap(d, doc::DirEntryGroup(entry));
    if (slot < 0 || slot >= static_cast<int>(map.size())) return std::nullopt;
    return map[static_cast<size_t>(slot)];
  }
  if (kind == kKindPercFive) {
    const auto k = pitched_key();
    if (!k) return std::nullopt;
    uint32_t row = 0;
    if (head_code) {
      const uint8_t head = doc::EventByte(s, note, kHeadByte);
      // Selects a 128-byte row of the map, indexed by the key the note would have on a pitched
      // staff. Head 1 with key 60 reads offset 2 * 128 + 60 = 316.
      row = head == 1 ? 2 : head == 2 ? 3 : 1;
    }
    return doc::SongHeader(d).Byte(doc::sh::kPercussionKeyMap + row * kPercKeyRowSize + *k);
  }
  return std::nullopt;
}

void AuditionDraggedNote(DragContext& ctx) {
  if (!ctx.audition) return;
  const uint16_t type = doc::EntryType(ctx.doc, ctx.cursor.entry);
  // Zero-based channel 9 is the General MIDI drum channel.
  const int channel = doc::IsPercussionType(type) ? 9 : PartChannelOfEntry(ctx.cursor.entry);
  const auto key = DraggedNoteKey(ctx.doc, ctx.cursor.entry, ctx.state.DraggedEvent);
  if (key) ctx.audition(channel, *key);
}

// The partner must match as well as the step, since the same step number on another partner staff
// is a different place.
bool FindNoteInColumn(const doc::StreamView& s, Pos position, doc::NoteStep step) {
  return FindModeEvent(s, position, [step](const doc::StreamView& v, Pos p) {
           return IsAnyNote(v.At(p)) && doc::EventByte(v, p, 1) == step.step &&
                  ((doc::EventByte(v, p, 3) & doc::NOTE_ATTR_PARTNER_MASK) >> 5) == step.partner;
         }).has_value();
}

bool ResetColumnStep(doc::Document& d, const doc::UndoCursor& at, Pos entry, Pos position) {
  const doc::StreamView s = doc::EntryStream(d, entry);
  Pos p = position;
  while (s.Contains(p) && !IsStepCode(s.At(p)) && s.At(p) != doc::EV_END) p = doc::SkipEvent(s, p);
  // The scan can stop at the end event or run out of the stream, so both are ruled out before the
  // step's bytes are touched.
  if (!s.Contains(p) || !IsStepCode(s.At(p)) || !doc::EventHasByte(s, p, 4)) return false;
  if (!doc::RecordOverwrite(d, at, p, StepRecordLength(s.At(p)))) return false;
  auto image = d.Image();
  image[p + 2] = static_cast<uint8_t>((image[p + 2] & ~(kNoCentredRest | kStemAdjustBits)) | kStemAdjustZero);
  // Byte 3 holds the shown value minus one, so 0 reads as a shown value of 1.
  image[p + 3] = 0;
  image[p + 4] = doc::NUDGE_BIAS;
  return true;
}

// Deletes the note and puts a rest in its place if the column has no note left. Returns the net
// change in bytes, so that the caller can adjust its positions: a 5-byte note replaced by the
// 4-byte rest gives -1. 0 also means that nothing was deleted.
int RemoveNoteFromColumn(doc::Document& d, const doc::UndoCursor& at, Pos entry, Pos note, Pos column) {
  doc::StreamView s = doc::EntryStream(d, entry);
  if (!s.Contains(note) || !IsAnyNote(s.At(note))) return 0;
  const auto first = FindModeEvent(s, column, [](const doc::StreamView& v, Pos p) { return IsAnyNote(v.At(p)); });
  if (!first) return 0;
  // Read before the deletion, because afterwards another event may stand at this place and the
  // tuplet or tab form would be lost.
  const uint8_t first_code = s.At(*first);
  const uint32_t length = doc::DeleteScoreEvent(d, at, s, note);
  if (length == 0) return 0;
  int change = -static_cast<int>(length);
  Pos place = *first;
  // If the first note itself was deleted, `place` stays and now shows the event that followed it.
  // It moves only when the deleted note lay before it.
  Shift(place, note, change);
  s = doc::EntryStream(d, entry);
  const uint8_t now = s.At(place);
  const bool tuplet = first_code == doc::EV_TUPLET_NOTE || first_code == doc::EV_TUPLET_PERC_NOTE ||
                      first_code == doc::EV_TUPLET_TAB_NOTE;
  const uint8_t grace = IsTabNote(first_code) ? 0xCB : doc::EV_GRACE_NOTE;
  const uint8_t step = tuplet ? doc::EV_TUPLET_STEP : doc::EV_STEP;
  // A grace note or step where the first note stood means that no note remains in the column. Any
  // other note there keeps the column filled and no rest is needed.
  if (now == grace || now == step) {
    const std::array<uint8_t, 4> rest = {tuplet ? doc::EV_TUPLET_REST : doc::EV_REST, 0, doc::NUDGE_BIAS,
                                         doc::NUDGE_BIAS};
    // The deleted note was at least as long as the rest, so the room is there.
    if (doc::InsertDocData(d, at, place, rest)) {
      change += static_cast<int>(rest.size());
      ResetColumnStep(d, at, entry, place);
    }
  }
  return change;
}

}  // namespace melodar::editing
