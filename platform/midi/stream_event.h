#pragma once
// Stream buffers in the format the stream player builds: records of u32 delta ticks, u32 stream
// id and u32 event word, little endian. The word's top byte holds the type and flags, the low 24
// bits the parameter; a long event is followed by its bytes padded with zeros to 4.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace melodar::platform {

inline constexpr uint32_t kStreamTimeDivision = 96;

inline constexpr uint32_t kEventCallbackFlag = 0x40000000;
inline constexpr uint32_t kEventLongFlag = 0x80000000;
inline constexpr uint32_t kEventParamMask = 0x00FFFFFF;

// Type byte with the callback flag removed.
enum class StreamEventType : uint8_t { kShort = 0x00, kTempo = 0x01, kNop = 0x02, kLong = 0x80 };

inline constexpr uint8_t EventTypeByte(uint32_t word) { return static_cast<uint8_t>((word >> 24) & ~0x40u); }

// One record of a parsed buffer; offsets count from the buffer's first byte.
struct StreamEventRecord {
  uint32_t delta = 0;
  uint32_t word = 0;
  uint32_t offset = 0;       // of the record's head
  uint32_t data_offset = 0;  // of a long event's bytes
  uint32_t data_length = 0;
  bool callback() const { return (word & kEventCallbackFlag) != 0; }
};

// Reads every record; nullopt when a record or its bytes run past the buffer's end or the
// buffer length is not a multiple of 4.
std::optional<std::vector<StreamEventRecord>> ParseStreamBuffer(std::span<const uint8_t> buffer);

// Appends records to a buffer; each returns the record's offset.
class StreamBufferWriter {
 public:
  explicit StreamBufferWriter(std::vector<uint8_t>& out) : out_(out) {}
  uint32_t Short(uint32_t delta, uint32_t message, bool callback = true);
  uint32_t Tempo(uint32_t delta, uint32_t us_per_quarter, bool callback = true);
  uint32_t Long(uint32_t delta, std::span<const uint8_t> bytes, bool callback = true);
  uint32_t Nop(uint32_t delta, bool callback = true);

 private:
  uint32_t Head(uint32_t delta, uint32_t word);
  std::vector<uint8_t>& out_;
};

}  // namespace melodar::platform
