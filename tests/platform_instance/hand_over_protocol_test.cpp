/*
 * Checks both ends of a small binary message that carries a topic and a path. The bytes are the
 * mark MV5H, a one-byte topic length, the topic, a two-byte path length with the low byte first,
 * and the path. The encoder returns nothing for unusable input, while the decoder keeps its
 * progress between Feed calls and reports NeedMore, Done or Refused.
 */
#include "platform/instance/hand_over_protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace melodar::platform {
namespace {

using State = HandOverDecoder::State;

// A plain literal ends at its first zero byte, so callers that need zeros inside pass a
// std::string with an explicit length.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(HandOverProtocolTest, RoundTripWholeAndByteByByte) {
  const std::string path = "/home/user/My Music/曲.mdf";
  const auto msg = EncodeHandOver(kOpenTopic, path);
  ASSERT_TRUE(msg);
  HandOverDecoder whole;
  ASSERT_EQ(whole.Feed(*msg), State::Done);
  EXPECT_EQ(whole.result().topic, "Open");
  EXPECT_EQ(whole.result().path, path);

  HandOverDecoder piecewise;
  // Leaves out the last byte: every earlier one must give NeedMore, even where a multi-byte
  // character is split.
  for (size_t i = 0; i + 1 < msg->size(); ++i) ASSERT_EQ(piecewise.Feed({&(*msg)[i], 1}), State::NeedMore) << i;
  EXPECT_EQ(piecewise.Feed({&msg->back(), 1}), State::Done);
  EXPECT_EQ(piecewise.result().path, path);
}

TEST(HandOverProtocolTest, EncoderRefusesWhatTheReaderWouldRefuse) {
  EXPECT_FALSE(EncodeHandOver("", "/a"));
  EXPECT_FALSE(EncodeHandOver(std::string(17, 'T'), "/a"));
  EXPECT_FALSE(EncodeHandOver(kOpenTopic, ""));
  EXPECT_FALSE(EncodeHandOver(kOpenTopic, std::string(260, 'a')));
  // The longest path accepted is 259 bytes; 260 is refused just above.
  EXPECT_TRUE(EncodeHandOver(kOpenTopic, std::string(259, 'a')));
  EXPECT_FALSE(EncodeHandOver(kOpenTopic, std::string("/a\0b", 4)));
}

TEST(HandOverProtocolTest, GarbageIsRefusedAsSoonAsSeen) {
  auto good = *EncodeHandOver(kOpenTopic, "/x.mdf");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong mark", Bytes("GET / HTTP/1.0\r\n")},
      {"first byte wrong", Bytes("X")},
      {"zero topic length", Bytes(std::string("MV5H\0", 5))},
      {"topic too long", Bytes("MV5H\x11")},
      {"path length zero", Bytes(std::string("MV5H\x04Open\0\0", 11))},
      {"path length 260", Bytes(std::string("MV5H\x04Open\x04\x01", 11))},
      {"path length 65535", Bytes(std::string("MV5H\x04Open\xff\xff", 11))},
      {"zero byte inside the path", Bytes(std::string("MV5H\x04Open\x03\0/a\0", 14))},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandOverDecoder d;
    EXPECT_EQ(d.Feed(c.bytes), State::Refused);
  }
  // Trailing bytes after a complete message.
  good.push_back('!');
  // One extra byte turns an otherwise complete message into a refusal.
  HandOverDecoder d;
  EXPECT_EQ(d.Feed(good), State::Refused);
  // More than any message can be, in pieces.
  HandOverDecoder flood;
  const std::vector<uint8_t> chunk(100, 'M');
  State s = State::NeedMore;
  for (int i = 0; i < 10 && s == State::NeedMore; ++i) s = flood.Feed(chunk);
  EXPECT_EQ(s, State::Refused);
}

TEST(HandOverProtocolTest, RandomInputEndsInAVerdictWithinTheLimit) {
  // The fixed seed repeats the same inputs on each run.
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bytes(rng() % 300);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    // Gives about half of the longer inputs a valid mark, so that they get as far as the length
    // fields.
    if (bytes.size() > 4 && rng() % 2) std::copy_n("MV5H", 4, bytes.begin());
    HandOverDecoder d;
    const State s = d.Feed(bytes);
    if (s == State::Done) {
      EXPECT_LE(d.result().path.size(), kMaxHandOverPath);
      EXPECT_EQ(d.result().path.find('\0'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace melodar::platform
