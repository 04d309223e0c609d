/*
 * Writes a hand-over as one block of bytes and reads it back from pieces of any size. The decoder
 * keeps what has arrived and parses it again from the start on each Feed, so a message may be
 * split anywhere, even inside the two-byte path length. Once it is Done or Refused it stores
 * nothing more.
 */
#include "platform/instance/hand_over_protocol.h"

#include <algorithm>
#include <cstring>

namespace melodar::platform {
namespace {

constexpr uint8_t kMark[4] = {'M', 'V', '5', 'H'};

}  // namespace

std::optional<std::vector<uint8_t>> EncodeHandOver(std::string_view topic, std::string_view path) {
  if (topic.empty() || topic.size() > kMaxTopicLength) return std::nullopt;
  if (path.empty() || path.size() > kMaxHandOverPath || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<uint8_t> out(std::begin(kMark), std::end(kMark));
  out.push_back(static_cast<uint8_t>(topic.size()));
  out.insert(out.end(), topic.begin(), topic.end());
  // Low byte first: a path of 259 bytes (0x103) is written as 03 01.
  out.push_back(static_cast<uint8_t>(path.size() & 0xFF));
  out.push_back(static_cast<uint8_t>(path.size() >> 8));
  out.insert(out.end(), path.begin(), path.end());
  return out;
}

HandOverDecoder::State HandOverDecoder::Feed(std::span<const uint8_t> bytes) {
  if (state_ != State::NeedMore) {
    // Bytes after a complete message are not part of the protocol.
    if (!bytes.empty()) state_ = State::Refused;
    return state_;
  }
  // Checked before appending, so the buffer never grows past 282 bytes.
  if (buffer_.size() + bytes.size() > kMaxHandOverMessage) {
    state_ = State::Refused;
    return state_;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  state_ = Check();
  return state_;
}

HandOverDecoder::State HandOverDecoder::Check() {
  const size_t have = buffer_.size();
  // Compares just the mark bytes present, so "MX" is refused at its second byte instead of waiting
  // for four.
  const size_t mark = std::min(have, sizeof kMark);
  if (!std::equal(buffer_.begin(), buffer_.begin() + mark, kMark)) return State::Refused;
  if (have < 5) return State::NeedMore;
  const size_t topic_len = buffer_[4];
  if (topic_len == 0 || topic_len > kMaxTopicLength) return State::Refused;
  const size_t path_len_at = 5 + topic_len;
  // With the topic "Open" the path length sits at offsets 9 and 10, so 11 bytes must be there
  // before it is read.
  if (have < path_len_at + 2) return State::NeedMore;
  const size_t path_len = buffer_[path_len_at] | size_t{buffer_[path_len_at + 1]} << 8;
  if (path_len == 0 || path_len > kMaxHandOverPath) return State::Refused;
  const size_t total = path_len_at + 2 + path_len;
  // Zero bytes are refused as they arrive, not only at the end.
  if (std::find(buffer_.begin() + std::min(have, path_len_at + 2), buffer_.end(), uint8_t{0}) != buffer_.end())
    return State::Refused;
  if (have > total) return State::Refused;
  if (have < total) return State::NeedMore;
  // Here `have` equals `total`, so the path runs to the end of the buffer.
  result_.topic.assign(buffer_.begin() + 5, buffer_.begin() + 5 + topic_len);
  result_.path.assign(buffer_.begin() + path_len_at + 2, buffer_.end());
  return State::Done;
}

}  // namespace melodar::platform
