// Measure-range operations on one part (its 32 directory entries) or one directory entry:
// clearing measures, extracting them into a part file and pasting a part file back, and moving
// the notes of a one-entry part file by staff steps. Measures are numbered from 1; a range
// [first, end) covers measures first to end - 1.
//
// Each operation copies its request first. Every change goes through the edit primitives and
// none opens an undo step: the caller begins one before each operation, so it undoes as one.
// Each extract and paste runs its check itself and refuses, changing nothing, when the check
// refuses, when the part file is not well formed, or when the document has no room.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/doc/document.h"
#include "core/doc/edit.h"
#include "core/doc/section.h"
#include "core/doc/undo_log.h"

namespace melodar::editing {

// Row and column are u32 fields of which only the low byte counts; the group is the part 1-16.
struct GroupClearRequest {
  uint8_t group = 0;
  uint32_t first_measure = 0;
  uint32_t end_measure = 0;
  uint8_t delete_flag = 0;       // non-zero deletes the measures, 0 turns their notes into rests
  uint8_t measure_one_flag = 0;  // non-zero keeps the setup events that open measure 1
};
struct EntryClearRequest {
  uint8_t group = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  uint32_t first_measure = 0;
  uint32_t end_measure = 0;
  uint8_t delete_flag = 0;
  uint8_t measure_one_flag = 0;
};
struct GroupExtractRequest {
  std::span<uint8_t> output;
  uint8_t group = 0;
  uint32_t first_measure = 0;
  uint32_t end_measure = 0;
};
struct EntryExtractRequest {
  std::span<uint8_t> output;
  uint8_t group = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  uint32_t first_measure = 0;
  uint32_t end_measure = 0;
};
struct GroupPasteRequest {
  std::span<uint8_t> part_file;  // the paste rewrites its channel nibbles to the target part
  uint8_t group = 0;
  uint32_t measure = 0;
};
struct EntryPasteRequest {
  std::span<uint8_t> part_file;
  uint8_t group = 0;
  uint32_t row = 0;
  uint32_t column = 0;
  uint32_t measure = 0;
};
struct PartFileShiftRequest {
  std::span<uint8_t> part_file;
  uint8_t direction = 0;  // 1 down, anything else up
  uint32_t steps = 0;
};

doc::EditOutcome ClearGroupMeasures(doc::Document& doc, const doc::UndoCursor& at, const GroupClearRequest& request);
doc::EditOutcome ClearEntryMeasures(doc::Document& doc, const doc::UndoCursor& at, const EntryClearRequest& request);

bool CheckGroupExtract(const doc::Document& doc, const GroupExtractRequest& request);
bool CheckEntryExtract(const doc::Document& doc, const EntryExtractRequest& request);
// The part file's length; nothing when the check refuses or the output cannot hold the file
// (the output is then left as it was).
std::optional<uint32_t> ExtractGroupToPartFile(const doc::Document& doc, const GroupExtractRequest& request);
std::optional<uint32_t> ExtractEntryToPartFile(const doc::Document& doc, const EntryExtractRequest& request);

bool CheckGroupPaste(const doc::Document& doc, const GroupPasteRequest& request);
bool CheckEntryPaste(const doc::Document& doc, const EntryPasteRequest& request);
// In front of the measure: the whole sections, or (Music) without their clefs, key signatures,
// time signatures and non-counting bar lines, after the setup events that open measure 1.
doc::EditOutcome PasteGroupPartFile(doc::Document& doc, const doc::UndoCursor& at, const GroupPasteRequest& request);
doc::EditOutcome PasteGroupPartFileMusic(doc::Document& doc, const doc::UndoCursor& at,
                                         const GroupPasteRequest& request);
doc::EditOutcome PasteEntryPartFile(doc::Document& doc, const doc::UndoCursor& at, const EntryPasteRequest& request);
doc::EditOutcome PasteEntryPartFileMusic(doc::Document& doc, const doc::UndoCursor& at,
                                         const EntryPasteRequest& request);

// Moves every note of a one-entry staff part file by the steps, kept within 0..0x7F. False when
// the file is not a well-formed one-entry part file of a staff.
bool ShiftPartFileSteps(const PartFileShiftRequest& request);

// At measure 1: the first note, rest (grace notes included) or counting bar line from p;
// elsewhere p.
doc::Pos SkipMeasureOneSetup(const doc::StreamView& s, doc::Pos p, uint32_t measure);

}  // namespace melodar::editing
