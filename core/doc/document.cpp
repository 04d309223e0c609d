/*
 * Keeps the image at kImageSize bytes throughout: loading copies into it and zeroes the rest,
 * while the backup and scratch buffers are allocated on first use and then reused.
 */
#include "core/doc/document.h"

#include <algorithm>

namespace melodar::doc {

Document::Document() : image_(kImageSize, 0) {}

uint32_t Document::Length() const {
  // The clamp keeps Bytes() within the image when the stored offset is too large.
  return std::min<uint32_t>(U32(kEndEntry + kEntryOffsetField), kImageSize);
}

bool Document::Assign(std::span<const uint8_t> bytes) {
  if (bytes.size() > image_.size()) return false;
  std::copy(bytes.begin(), bytes.end(), image_.begin());
  std::fill(image_.begin() + static_cast<std::ptrdiff_t>(bytes.size()), image_.end(), 0);
  return true;
}

void Document::Clear() { std::fill(image_.begin(), image_.end(), 0); }

void Document::BackupImage() {
  if (!backup_) backup_ = std::make_unique<std::vector<uint8_t>>(kImageSize, 0);
  *backup_ = image_;
}

void Document::RestoreImage() {
  if (backup_) image_ = *backup_;
  else Clear();
}

std::span<uint8_t> Document::Scratch() {
  if (!scratch_) scratch_ = std::make_unique<std::vector<uint8_t>>(kImageSize, 0);
  return {scratch_->data(), scratch_->size()};
}

}  // namespace melodar::doc
