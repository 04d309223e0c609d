#include "core/doc/edit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/score_stream.h"

namespace melodar::doc {

namespace {

// Every section lies after the directory; nothing inserts into or deletes from the header.
bool InsertPositionOk(const Document& doc, uint64_t position) {
  return position >= kDirEnd && position <= doc.Length();
}
bool RangeOk(const Document& doc, uint64_t position, uint64_t count, Pos lowest) {
  return position >= lowest && position + count <= doc.Length();
}

// An entry whose section starts exactly at r keeps its offset, so bytes inserted at the first
// byte of a section belong to it; the end entry always moves.
void FixDirectory(Document& doc, Pos r, uint32_t count, bool insert) {
  std::span<uint8_t> img = doc.Image();
  const uint32_t length = doc.Length();
  for (uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const Pos e = EntryAtIndex(i);
    if (LoadU16(img, e + kEntryTypeField) == SEC_END) break;
    const uint32_t off = LoadU32(img, e + kEntryOffsetField);
    if (off <= r) continue;
    // A deletion that reaches past a section start leaves that section starting at r rather
    // than below it, so the offsets keep rising.
    const uint32_t moved = insert ? off + count : (off - r >= count ? off - count : r);
    StoreU32(img, e + kEntryOffsetField, moved);
  }
  StoreU32(img, kEndEntry + kEntryOffsetField, insert ? length + count : length - count);
}

}  // namespace

bool HasRoomFor(const Document& doc, uint64_t growth) { return uint64_t{doc.Length()} + growth + 1 <= kImageSize; }

bool InsertDocBytesNoUndo(Document& doc, Pos position, uint32_t count) {
  if (count == 0) return true;
  if (!InsertPositionOk(doc, position) || !HasRoomFor(doc, count)) return false;
  std::span<uint8_t> img = doc.Image();
  const uint32_t length = doc.Length();
  // The bytes from position through the byte after the end move up.
  std::memmove(img.data() + position + count, img.data() + position, length - position + 1);
  std::memset(img.data() + position, 0, count);
  FixDirectory(doc, position, count, true);
  return true;
}

bool DeleteDocBytesNoUndo(Document& doc, Pos position, uint32_t count) {
  if (count == 0) return true;
  if (!RangeOk(doc, position, count, kDirEnd)) return false;
  std::span<uint8_t> img = doc.Image();
  const uint32_t tail_end = std::min<uint32_t>(doc.Length() + 1, kImageSize);
  std::memmove(img.data() + position, img.data() + position + count, tail_end - position - count);
  std::memset(img.data() + tail_end - count, 0, count);
  FixDirectory(doc, position, count, false);
  return true;
}

bool InsertDocBytes(Document& doc, const UndoCursor& at, Pos position, uint32_t count) {
  if (count == 0) return true;
  if (!InsertPositionOk(doc, position) || !HasRoomFor(doc, count)) return false;
  doc.History().Record(UndoKind::kInserted, position, count, at, doc.Image());
  InsertDocBytesNoUndo(doc, position, count);
  doc.SetModified();
  return true;
}

bool DeleteDocBytes(Document& doc, const UndoCursor& at, Pos position, uint32_t count) {
  if (count == 0) return true;
  if (!RangeOk(doc, position, count, kDirEnd)) return false;
  doc.History().Record(UndoKind::kDeleted, position, count, at, doc.Image());
  DeleteDocBytesNoUndo(doc, position, count);
  doc.SetModified();
  return true;
}

bool RecordOverwrite(Document& doc, const UndoCursor& at, Pos position, uint32_t count) {
  if (count == 0) return true;
  if (!RangeOk(doc, position, count, 0)) return false;
  doc.History().Record(UndoKind::kOverwritten, position, count, at, doc.Image());
  doc.SetModified();
  return true;
}

bool InsertDocData(Document& doc, const UndoCursor& at, Pos position, std::span<const uint8_t> bytes) {
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  if (!InsertDocBytes(doc, at, position, static_cast<uint32_t>(copy.size()))) return false;
  std::copy(copy.begin(), copy.end(), doc.Image().begin() + position);
  return true;
}

bool OverwriteDocData(Document& doc, const UndoCursor& at, Pos position, std::span<const uint8_t> bytes) {
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  if (!RecordOverwrite(doc, at, position, static_cast<uint32_t>(copy.size()))) return false;
  std::copy(copy.begin(), copy.end(), doc.Image().begin() + position);
  return true;
}

uint32_t DeleteScoreEvent(Document& doc, const UndoCursor& at, const StreamView& s, Pos p) {
  // The terminator stays: a stream without it would be read into the next section.
  if (!s.Contains(p) || s.At(p) < 0x80 || s.At(p) == EV_END) return 0;
  const uint32_t n = GetEventLength(s, p);
  return DeleteDocBytes(doc, at, p, n) ? n : 0;
}

uint32_t RecordEventOverwrite(Document& doc, const UndoCursor& at, const StreamView& s, Pos p) {
  if (!s.Contains(p) || s.At(p) < 0x80) return 0;
  const uint32_t n = GetEventLength(s, p);
  return RecordOverwrite(doc, at, p, n) ? n : 0;
}

bool RecordCursorByte(Document& doc, const UndoCursor& at) {
  if (doc.History().StepPending()) return false;
  return RecordOverwrite(doc, at, at.cursor, 1);
}

void BeginUndoStep(Document& doc) { doc.History().BeginStep(); }
void ResetUndo(Document& doc) { doc.History().Reset(); }

namespace {

enum class Move { kInsert, kRemove, kSwap };

Move MoveFor(UndoKind kind, bool undo) {
  switch (kind) {
    case UndoKind::kInserted: return undo ? Move::kRemove : Move::kInsert;
    case UndoKind::kDeleted: return undo ? Move::kInsert : Move::kRemove;
    case UndoKind::kOverwritten: break;
  }
  return Move::kSwap;
}

// Checks that every record of the step fits the document as the replay will find it, so a step
// is replayed whole or not at all.
bool StepFits(const Document& doc, const std::vector<UndoRecord>& step, bool undo) {
  uint64_t length = doc.Length();
  for (const UndoRecord& r : step) {
    const uint64_t end = uint64_t{r.position} + r.length;
    switch (MoveFor(r.kind, undo)) {
      case Move::kInsert:
        if (r.position < kDirEnd || r.position > length || length + r.length + 1 > kImageSize) return false;
        length += r.length;
        break;
      case Move::kRemove:
        if (r.position < kDirEnd || end > length) return false;
        length -= r.length;
        break;
      case Move::kSwap:
        if (end > length) return false;
        break;
    }
  }
  return true;
}

void ReplayRecord(Document& doc, UndoLog& log, const UndoRecord& r, bool undo) {
  std::span<uint8_t> data = log.Data(r);
  std::span<uint8_t> here = doc.Image().subspan(r.position);
  switch (MoveFor(r.kind, undo)) {
    case Move::kInsert:
      InsertDocBytesNoUndo(doc, r.position, r.length);
      std::copy(data.begin(), data.end(), doc.Image().begin() + r.position);
      break;
    case Move::kRemove:
      // Undo of an insertion keeps what was typed, so Redo puts back exactly those bytes.
      std::copy(here.begin(), here.begin() + r.length, data.begin());
      DeleteDocBytesNoUndo(doc, r.position, r.length);
      break;
    case Move::kSwap:
      std::swap_ranges(data.begin(), data.end(), here.begin());
      break;
  }
}

std::optional<UndoCursor> ReplayStep(Document& doc, bool undo) {
  UndoLog& log = doc.History();
  const std::vector<UndoRecord> step = undo ? log.StepToUndo() : log.StepToRedo();
  if (step.empty()) {
    if (undo ? log.CanUndo() : log.CanRedo()) log.Reset();  // a log that does not read is dropped
    return std::nullopt;
  }
  if (!StepFits(doc, step, undo)) {
    log.Reset();
    return std::nullopt;
  }
  for (const UndoRecord& r : step) ReplayRecord(doc, log, r, undo);
  // The document now differs from what was last saved.
  doc.SetModified();
  log.FinishReplay(undo ? step.back().at : step.back().End());
  return step.back().cursor;
}

}  // namespace

std::optional<UndoCursor> Undo(Document& doc) { return ReplayStep(doc, true); }
std::optional<UndoCursor> Redo(Document& doc) { return ReplayStep(doc, false); }

}  // namespace melodar::doc
