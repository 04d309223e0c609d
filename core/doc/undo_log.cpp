/*
 * Keeps undo and redo records back to back in one fixed-size byte buffer. Each record has a header
 * and its data, and a flag in the header marks the first record of a step. write_ separates the
 * steps that can be undone, below it, from those that can be redone, above it up to the end byte.
 * Record appends at write_ and drops the oldest steps when room runs out; after a replay,
 * FinishReplay moves write_.
 */
#include "core/doc/undo_log.h"

#include <algorithm>

#include "core/doc/bytes.h"

namespace melodar::doc {

namespace {
constexpr uint32_t kStepField = 0;
constexpr uint32_t kKindField = 1;
constexpr uint32_t kPositionField = 2;
constexpr uint32_t kLengthField = 6;
constexpr uint32_t kPartEntryField = 10;
constexpr uint32_t kCursorField = 14;
}  // namespace

UndoLog::UndoLog() : log_(kUndoLogSize, 0) { Reset(); }

// The forced update reports both menu states even if they did not change.
void UndoLog::Reset() {
  write_ = 0;
  log_[0] = kUndoLogEnd;
  step_pending_ = true;
  overflow_ = false;
  UpdateMenu(true);
}

// Checks the header and the data length against the buffer, so a returned record can be passed to
// Data without leaving it.
std::optional<UndoRecord> UndoLog::ReadRecord(uint32_t at) const {
  // A record must leave room for the end byte after it.
  if (!InBounds(log_.size() - 1, at, kUndoRecordHeaderSize)) return std::nullopt;
  const uint8_t step = log_[at + kStepField];
  const uint8_t kind = log_[at + kKindField];
  if (step > 1 || kind < 1 || kind > 3) return std::nullopt;
  UndoRecord r;
  r.at = at;
  r.step_start = step == 1;
  r.kind = static_cast<UndoKind>(kind);
  r.position = LoadU32(log_, at + kPositionField);
  r.length = LoadU32(log_, at + kLengthField);
  r.cursor = {LoadU32(log_, at + kPartEntryField), LoadU32(log_, at + kCursorField)};
  if (!InBounds(log_.size() - 1, r.DataOffset(), r.length)) return std::nullopt;
  return r;
}

// Records have no back links, so finding them means walking from the front. The walk must land
// exactly on limit; otherwise the chain is broken and no starts are returned.
std::optional<std::vector<uint32_t>> UndoLog::RecordStarts(uint32_t limit) const {
  std::vector<uint32_t> starts;
  uint32_t at = 0;
  while (at < limit) {
    auto r = ReadRecord(at);
    if (!r) return std::nullopt;
    starts.push_back(at);
    at = r->End();
  }
  if (at != limit) return std::nullopt;
  return starts;
}

// Moves everything from the second step start down to offset 0. The new end byte sits at write_,
// so records for redo are given up. False means that only one step is left.
bool UndoLog::DropOldestStep() {
  auto starts = RecordStarts(write_);
  if (!starts) {
    // A log that does not chain cannot be replayed: nothing of it is worth keeping.
    write_ = 0;
    log_[0] = kUndoLogEnd;
    return true;
  }
  uint32_t second = 0;
  // Offset 0 can stand for not found because the search begins at the second record.
  for (size_t i = 1; i < starts->size() && second == 0; ++i)
    if (log_[(*starts)[i] + kStepField] == 1) second = (*starts)[i];
  if (second == 0) return false;  // a single step
  std::copy(log_.begin() + second, log_.begin() + write_, log_.begin());
  write_ -= second;
  log_[write_] = kUndoLogEnd;
  return true;
}

void UndoLog::ClearForOverflow() {
  write_ = 0;
  log_[0] = kUndoLogEnd;
  overflow_ = true;
  step_pending_ = false;  // the step has begun, though nothing of it is kept
}

bool UndoLog::EnsureSpace(uint32_t count) {
  // The current step has already overflowed, so its remaining records are refused too.
  if (overflow_ && !step_pending_) return false;
  // Header, data and the end byte behind them.
  const uint64_t total = uint64_t{kUndoRecordHeaderSize} + count + 1;
  if (total > log_.size()) {
    ClearForOverflow();
    return false;
  }
  while (write_ + total > log_.size()) {
    if (DropOldestStep()) continue;
    // A pending step has written nothing yet, so what fills the log belongs to an earlier step.
    if (step_pending_) {
      // The one step left is an older, complete one: it goes whole.
      write_ = 0;
      log_[0] = kUndoLogEnd;
      continue;
    }
    // The step being recorded would lose its beginning; a step that cannot be undone whole is
    // not kept at all.
    ClearForOverflow();
    return false;
  }
  return true;
}

// Except for insertions, the data is copied from the image as it is now, so the call must come
// before those bytes change. An insertion only reserves zeroed room of the same length.
bool UndoLog::Record(UndoKind kind, Pos position, uint32_t count, const UndoCursor& cursor,
                     std::span<const uint8_t> image) {
  if (count == 0) return false;
  if (kind != UndoKind::kInserted && !InBounds(image.size(), position, count)) return false;
  if (!EnsureSpace(count)) {
    UpdateMenu();
    return false;
  }
  const uint32_t at = write_;
  // The record at offset 0 must start a step, or StepToUndo would find no beginning.
  log_[at + kStepField] = (step_pending_ || at == 0) ? 1 : 0;
  log_[at + kKindField] = static_cast<uint8_t>(kind);
  StoreU32(log_, at + kPositionField, position);
  StoreU32(log_, at + kLengthField, count);
  StoreU32(log_, at + kPartEntryField, cursor.part_entry);
  StoreU32(log_, at + kCursorField, cursor.cursor);
  const auto data = log_.begin() + at + kUndoRecordHeaderSize;
  if (kind == UndoKind::kInserted) std::fill(data, data + count, 0);
  else std::copy(image.begin() + position, image.begin() + position + count, data);
  write_ = at + kUndoRecordHeaderSize + count;
  // Ends the log here, which also discards steps that could have been redone.
  log_[write_] = kUndoLogEnd;
  step_pending_ = false;
  overflow_ = false;
  UpdateMenu();
  return true;
}

// Returns the last step newest record first, the order in which edits have to be reversed.
std::vector<UndoRecord> UndoLog::StepToUndo() const {
  auto starts = RecordStarts(write_);
  if (!starts) return {};
  std::vector<UndoRecord> step;
  for (auto it = starts->rbegin(); it != starts->rend(); ++it) {
    step.push_back(*ReadRecord(*it));
    if (step.back().step_start) return step;
  }
  return {};  // no step start below: never replay part of a step
}

// Reads forward from write_, so the records come in the order they were made.
std::vector<UndoRecord> UndoLog::StepToRedo() const {
  std::vector<UndoRecord> step;
  uint32_t at = write_;
  while (at < log_.size() && log_[at] != kUndoLogEnd) {
    auto r = ReadRecord(at);
    if (!r) return {};
    // Equal while the record fits: a start when the step is empty, a non-start afterwards.
    if (r->step_start != step.empty()) break;  // the first must start a step, the next one ends it
    step.push_back(*r);
    at = r->End();
  }
  return step;
}

// The span points into the log itself, so writing through it changes the stored record.
std::span<uint8_t> UndoLog::Data(const UndoRecord& r) { return std::span(log_).subspan(r.DataOffset(), r.length); }
std::span<const uint8_t> UndoLog::Data(const UndoRecord& r) const {
  return std::span(log_).subspan(r.DataOffset(), r.length);
}

// Leaves the bytes above write_ alone, which keeps them available for the opposite replay. The
// next Record opens a new step, and the clamp leaves room for the end byte.
void UndoLog::FinishReplay(uint32_t write_position) {
  write_ = std::min<uint32_t>(write_position, static_cast<uint32_t>(log_.size() - 1));
  step_pending_ = true;
  UpdateMenu();
}

// Without force, the observer is called only for a state that changed.
void UndoLog::UpdateMenu(bool force) {
  const bool undo = CanUndo();
  const bool redo = CanRedo();
  if (observer_ && (force || undo != undo_enabled_)) observer_(kCommandUndo, undo);
  if (observer_ && (force || redo != redo_enabled_)) observer_(kCommandRedo, redo);
  undo_enabled_ = undo;
  redo_enabled_ = redo;
}

}  // namespace melodar::doc
