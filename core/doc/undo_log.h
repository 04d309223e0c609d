// The undo log of the open document: a 64 KB area of records written one after another, each
// {u8 step start, u8 kind, u32 position, u32 length, u32 part entry, u32 cursor, length bytes},
// ended by 0xFF in the step-start place. The records before the write position can be undone,
// those from it on redone. The log only keeps records; replaying them on the image is edit.h's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/doc/format.h"

namespace melodar::doc {

inline constexpr uint32_t kUndoLogSize = 0x10000;
inline constexpr uint32_t kUndoRecordHeaderSize = 18;
inline constexpr uint8_t kUndoLogEnd = 0xFF;

// Menu commands whose enabled state follows the log.
inline constexpr int kCommandUndo = 1078;
inline constexpr int kCommandRedo = 1079;

enum class UndoKind : uint8_t { kInserted = 1, kDeleted = 2, kOverwritten = 3 };

// Where the user was when a change was recorded: the current part's (or lyric line's) directory
// entry and the cursor event (or caret). Undo and Redo hand it back so the view can go there.
struct UndoCursor {
  Pos part_entry = 0;
  Pos cursor = 0;
  bool operator==(const UndoCursor&) const = default;
};

struct UndoRecord {
  uint32_t at = 0;  // offset of the record in the log
  bool step_start = false;
  UndoKind kind = UndoKind::kInserted;
  Pos position = 0;
  uint32_t length = 0;
  UndoCursor cursor;
  uint32_t DataOffset() const { return at + kUndoRecordHeaderSize; }
  uint32_t End() const { return DataOffset() + length; }
};

class UndoLog {
 public:
  // Told (command, enabled) whenever the enabled state of Undo or Redo changes.
  using MenuObserver = std::function<void(int command, bool enabled)>;

  UndoLog();

  void SetMenuObserver(MenuObserver observer) { observer_ = std::move(observer); }

  // Empties the log and greys both commands.
  void Reset();
  // The next record starts a new step.
  void BeginStep() { step_pending_ = true; }

  // Records a change. For deleted and overwritten bytes the count bytes at position are copied
  // from the image; for inserted bytes the data room stays zero until Undo fills it. Refused
  // (false, nothing recorded) while the current step has overflowed; when the record does not
  // fit even after dropping every older step, the log is emptied and the step marked overflowed,
  // so no step is ever kept without its beginning.
  bool Record(UndoKind kind, Pos position, uint32_t count, const UndoCursor& cursor,
              std::span<const uint8_t> image);

  // The records of the step that ends at the write position, last record first; empty when
  // there is nothing to undo or the log is not well formed.
  std::vector<UndoRecord> StepToUndo() const;
  // The records of the step that starts at the write position, in order; empty when there is
  // nothing to redo.
  std::vector<UndoRecord> StepToRedo() const;

  // The data bytes of a record, to swap or fill while replaying it.
  std::span<uint8_t> Data(const UndoRecord& r);
  std::span<const uint8_t> Data(const UndoRecord& r) const;

  // After a replay: the write position moves, a new step is pending, the menu follows.
  void FinishReplay(uint32_t write_position);

  uint32_t WritePosition() const { return write_; }
  bool StepPending() const { return step_pending_; }
  bool Overflowed() const { return overflow_; }
  bool CanUndo() const { return write_ != 0; }
  bool CanRedo() const { return write_ < log_.size() && log_[write_] != kUndoLogEnd; }
  std::span<const uint8_t> Bytes() const { return log_; }

 private:
  std::optional<UndoRecord> ReadRecord(uint32_t at) const;
  // Offsets of the records from the log start up to `limit`; nothing when they do not chain.
  std::optional<std::vector<uint32_t>> RecordStarts(uint32_t limit) const;
  bool EnsureSpace(uint32_t count);
  bool DropOldestStep();
  void ClearForOverflow();
  void UpdateMenu(bool force = false);

  std::vector<uint8_t> log_;
  uint32_t write_ = 0;
  bool step_pending_ = true;
  bool overflow_ = false;
  bool undo_enabled_ = false;
  bool redo_enabled_ = false;
  MenuObserver observer_;
};

}  // namespace melodar::doc
