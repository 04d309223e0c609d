// The hand-over a second start sends: any byte stream, in any pieces, is taken whole or refused,
// never waited on beyond one message, and what is taken encodes back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/instance/hand_over_protocol.h"

namespace {

using namespace melodar::platform;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte cuts the rest into pieces, as a socket delivers them.
  const std::size_t piece = 1 + data[0] % 32;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  HandOverDecoder d;
  std::size_t fed = 0;
  HandOverDecoder::State s = HandOverDecoder::State::NeedMore;
  while (fed < bytes.size() && s == HandOverDecoder::State::NeedMore) {
    const std::size_t n = std::min(piece, bytes.size() - fed);
    s = d.Feed(bytes.subspan(fed, n));
    fed += n;
  }
  Check(s == d.state());
  if (s == HandOverDecoder::State::NeedMore) Check(bytes.size() < kMaxHandOverMessage);
  if (s == HandOverDecoder::State::Done) {
    const HandOver& h = d.result();
    Check(!h.topic.empty() && h.topic.size() <= kMaxTopicLength);
    Check(!h.path.empty() && h.path.size() <= kMaxHandOverPath && h.path.find('\0') == std::string::npos);
    const auto encoded = EncodeHandOver(h.topic, h.path);
    Check(encoded.has_value());
    Check(encoded->size() <= fed && std::equal(encoded->begin(), encoded->end(), bytes.begin()));
  }
  return 0;
}
