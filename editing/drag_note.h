// The note drag modes: right after a note was entered the user keeps the button down and drags
// sideways for the step's length (Shift: the shown note value), up and down for the accidental,
// the percussion head or the fret (Shift: the staff row or string). Mode 1 serves tablature
// notes, mode 2 the other staves, mode 4 the step alone. Also the column operations note entry
// uses: removing a note while keeping its column valid, and finding a note by staff step.
// The caller opens the undo step; every change goes through the edit primitives.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/doc/document.h"
#include "core/doc/note_fields.h"
#include "core/doc/undo_log.h"
#include "editing/drag_state.h"
#include "editing/entry_rows.h"
#include "editing/note_editing.h"

namespace melodar::editing {

inline constexpr uint32_t kDragTabNote = 1;
inline constexpr uint32_t kDragNote = 2;
inline constexpr uint32_t kDragStepLength = 4;

// NoteLength values a length drag steps through (breve to sixty-fourth, with the dotted ones).
inline constexpr std::array<uint16_t, 14> StepLengthValues = {256, 192, 128, 96, 64, 48, 32,
                                                              24,  16,  12,  8,  6,  4,  2};
// Shown note values; v is stored as StepField byte 3 = v - 1, so 1 means "as the length".
inline constexpr std::array<uint16_t, 12> ShownNoteValues = {96, 64, 48, 32, 24, 16, 12, 8, 6, 4, 2, 1};
// Accidentals in the order of a step up: double flat, flat, natural, none, sharp, double sharp.
inline constexpr std::array<uint8_t, 6> AccidentalCycle = {5, 2, 3, 0, 1, 4};

// The vertical geometry StaffRowFromMouseY needs: the current staff's y as click-to-locate kept
// it, the vertical scroll origin, and the view's ScoreUnit-to-pixel conversion.
struct StaffRowGeometry {
  int32_t staff_y = 0;
  int32_t scroll_y = 0;
  UnitsToPixels units_to_pixels;
};

// What a move step works on. `cursor` is CursorEvent in CurrentPartEntry; `audition` sounds
// (channel 0-15, key) and may be empty; `partner_option` is the note-input partner choice.
struct DragContext {
  doc::Document& doc;
  DragState& state;
  NoteCursor& cursor;
  DragModifiers keys;
  StaffRowGeometry rows;
  std::function<void(int channel, int key)> audition;
  int partner_option = 0;
  doc::UndoCursor At() const { return {cursor.entry, cursor.event}; }
};

void BeginTabNoteDrag(DragState& state, doc::Pos note);
void BeginNoteDrag(DragState& state, doc::Pos note);
void BeginLengthDrag(DragState& state, doc::Pos event);

// The move steps of modes 1, 2 and 4. Each returns DragChanged: when set, the view repaints
// and reports the position change (EndDragStep).
bool TabNoteDragStep(DragContext& ctx);
bool NoteDragStep(DragContext& ctx);
bool LengthDragStep(DragContext& ctx);

// The single-axis operations of the note modes; each true when it changed something.
bool DragStepLength(DragContext& ctx);
bool DragShownNoteValue(DragContext& ctx);
bool DragNoteVertical(DragContext& ctx);
bool DragTabFret(DragContext& ctx);
bool SetNoteRowFromMouse(DragContext& ctx);
bool SetTabStringFromMouse(DragContext& ctx);
// Step drags no mode calls: the step's x nudge by pixels, its stem adjustment by 3 pixels.
bool DragStepNudge(DragContext& ctx);
bool DragStemAdjust(DragContext& ctx);

// The staff row (staff step or string line) and PartnerStaff under the mouse y.
doc::NoteStep StaffRowFromMouseY(const doc::Document& doc, doc::Pos entry, const StaffRowGeometry& rows,
                                 int32_t y, int partner_option);

// The MIDI key a dragged note sounds; nothing for tablature and codes without a pitch.
std::optional<uint8_t> DraggedNoteKey(const doc::Document& doc, doc::Pos entry, doc::Pos note);
int PartChannelOfEntry(doc::Pos entry);
void AuditionDraggedNote(DragContext& ctx);

// True when a note of the column from `position` has that staff step and partner.
bool FindNoteInColumn(const doc::StreamView& s, doc::Pos position, doc::NoteStep step);
// Resets the next step's centred-rest bit, stem adjustment, shown value and x nudge.
bool ResetColumnStep(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos position);
// Deletes the note; a column left without notes gets a rest with its step reset. Gives the
// byte change of the document (0 when nothing was done).
int RemoveNoteFromColumn(doc::Document& doc, const doc::UndoCursor& at, doc::Pos entry, doc::Pos note,
                         doc::Pos column);

}  // namespace melodar::editing
