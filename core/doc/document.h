// The open score document: a fixed 2 MB image holding the document bytes exactly as in a file,
// its backup copy, the conversion scratch buffer, the undo log and the modified flag.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/undo_log.h"

namespace melodar::doc {

class Document {
 public:
  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::span<uint8_t> Image() { return {image_.data(), image_.size()}; }
  std::span<const uint8_t> Image() const { return {image_.data(), image_.size()}; }

  // Bounds-checked little-endian reads of the image; outside it they read 0.
  uint8_t U8(uint64_t p) const { return LoadU8(Image(), p); }
  uint16_t U16(uint64_t p) const { return LoadU16(Image(), p); }
  uint32_t U32(uint64_t p) const { return LoadU32(Image(), p); }
  int16_t S16(uint64_t p) const { return LoadS16(Image(), p); }

  // The end entry's offset, clamped to the image. Meaningful once the document validated.
  uint32_t Length() const;
  // The document's bytes: the first Length() bytes of the image.
  std::span<const uint8_t> Bytes() const { return Image().first(Length()); }

  // Replaces the image by these bytes and zeroes the rest. Refuses (and changes nothing)
  // when they do not fit into the image. Does not validate.
  bool Assign(std::span<const uint8_t> bytes);
  void Clear();

  bool IsModified() const { return modified_; }
  void SetModified() { modified_ = true; }
  void ClearModified() { modified_ = false; }

  // The backup is taken before every read and put back when the read fails.
  void BackupImage();
  void RestoreImage();

  // Room for the library's input and output (import, export, conversion results).
  std::span<uint8_t> Scratch();

  // The undo log of the changes made through the edit primitives (edit.h).
  UndoLog& History() { return undo_log_; }
  const UndoLog& History() const { return undo_log_; }

 private:
  std::vector<uint8_t> image_;
  std::unique_ptr<std::vector<uint8_t>> backup_;
  std::unique_ptr<std::vector<uint8_t>> scratch_;
  UndoLog undo_log_;
  bool modified_ = false;
};

}  // namespace melodar::doc
