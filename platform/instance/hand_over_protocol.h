// The bytes of a hand-over between two starts of the program: a 4-byte mark "MV5H", the topic
// (u8 length 1-16, then its bytes) and the file path (u16 little-endian length 1-259, then its
// bytes, no zero byte). The receiver answers one byte, kHandOverAck. Anything else is refused
// as soon as it is seen, so a peer can neither make the reader wait for a huge message nor
// hand over a path the program could not keep.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::platform {

inline constexpr char kServiceName[] = "MelodarView5";
inline constexpr char kOpenTopic[] = "Open";
inline constexpr uint8_t kHandOverAck = 0x06;
inline constexpr size_t kMaxTopicLength = 16;
// The path fits the program's 260-byte name buffers with their terminator.
inline constexpr size_t kMaxHandOverPath = 259;
inline constexpr size_t kMaxHandOverMessage = 4 + 1 + kMaxTopicLength + 2 + kMaxHandOverPath;

// Nothing when the topic or path does not fit the limits above.
std::optional<std::vector<uint8_t>> EncodeHandOver(std::string_view topic, std::string_view path);

struct HandOver {
  std::string topic;
  std::string path;
};

// Takes the bytes as they arrive.
class HandOverDecoder {
 public:
  enum class State { NeedMore, Done, Refused };
  State Feed(std::span<const uint8_t> bytes);
  State state() const { return state_; }
  const HandOver& result() const { return result_; }

 private:
  State Check();
  std::vector<uint8_t> buffer_;
  State state_ = State::NeedMore;
  HandOver result_;
};

}  // namespace melodar::platform
