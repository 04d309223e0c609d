/*
 * Reads and writes the records of a stream buffer. The parser checks the remaining length before
 * it reads a head or steps over data, and one record that does not fit rejects the whole buffer,
 * so a caller gets all records or none. The writer builds its events through Head, whose returned
 * offset is the one the parser later stores in the record.
 */
#include "platform/midi/stream_event.h"

namespace melodar::platform {

namespace {
uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
constexpr size_t kHeadSize = 12;
}  // namespace

std::optional<std::vector<StreamEventRecord>> ParseStreamBuffer(std::span<const uint8_t> buffer) {
  // The upper limit keeps offsets within the 32 bits a record has for them. An empty buffer passes
  // and yields an empty list.
  if (buffer.size() % 4 != 0 || buffer.size() > 0xFFFFFFFFu) return std::nullopt;
  std::vector<StreamEventRecord> records;
  size_t at = 0;
  while (at < buffer.size()) {
    if (buffer.size() - at < kHeadSize) return std::nullopt;
    StreamEventRecord r;
    r.delta = ReadU32(buffer, at);
    // Bytes 4 to 7, the stream id, are skipped.
    r.word = ReadU32(buffer, at + 8);
    r.offset = static_cast<uint32_t>(at);
    at += kHeadSize;
    if (r.word & kEventLongFlag) {
      const size_t length = r.word & kEventParamMask;
      // Rounds up to a multiple of 4: 5 bytes take up 8, and 8 stay 8.
      const size_t padded = (length + 3) & ~size_t{3};
      if (buffer.size() - at < padded) return std::nullopt;
      r.data_offset = static_cast<uint32_t>(at);
      r.data_length = static_cast<uint32_t>(length);
      at += padded;
    }
    records.push_back(r);
  }
  return records;
}

uint32_t StreamBufferWriter::Head(uint32_t delta, uint32_t word) {
  const auto offset = static_cast<uint32_t>(out_.size());
  PutU32(out_, delta);
  PutU32(out_, 0);
  PutU32(out_, word);
  return offset;
}

uint32_t StreamBufferWriter::Short(uint32_t delta, uint32_t message, bool callback) {
  // Message 0x7F3C90 with the callback flag becomes the word 0x407F3C90.
  return Head(delta, (message & kEventParamMask) | (callback ? kEventCallbackFlag : 0));
}

uint32_t StreamBufferWriter::Tempo(uint32_t delta, uint32_t us_per_quarter, bool callback) {
  return Head(delta, 0x01000000u | (us_per_quarter & kEventParamMask) | (callback ? kEventCallbackFlag : 0));
}

uint32_t StreamBufferWriter::Nop(uint32_t delta, bool callback) {
  return Head(delta, 0x02000000u | (callback ? kEventCallbackFlag : 0));
}

// Zeros are added until the whole vector's length is a multiple of 4, which pads this event
// correctly only if the vector had such a length to begin with.
uint32_t StreamBufferWriter::Long(uint32_t delta, std::span<const uint8_t> bytes, bool callback) {
  const auto length = static_cast<uint32_t>(bytes.size() & kEventParamMask);
  const uint32_t offset = Head(delta, kEventLongFlag | length | (callback ? kEventCallbackFlag : 0));
  out_.insert(out_.end(), bytes.begin(), bytes.begin() + length);
  while (out_.size() % 4 != 0) out_.push_back(0);
  return offset;
}

}  // namespace melodar::platform
