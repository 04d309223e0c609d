// Plain outputs: what goes out, thread safety, and how devices are listed and opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/midi/alsa_backend.h"
#include "platform/midi/fluid_backend.h"
#include "platform/midi/midi_message.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"

namespace melodar::platform {
namespace {

// Drives plain outputs and the device list mostly through TestMidiDevice, which records what
// reaches its ports. MidiOutput is tested for what it masks, refuses and keeps whole when two
// threads send at once. MidiSystem is tested for the single index range it lays over its backends,
// and CreateMidiSystem for putting the built-in synthesizer at index 0. The last test needs a
// machine without an ALSA sequencer and skips itself elsewhere.
TEST(MidiOutput, ShortMessagesAreCheckedAndMasked) {
  struct Case {
    uint32_t in;
    uint32_t out;  // 0: refused
  };
  const Case cases[] = {
      {PackShort(0x90, 60, 100), PackShort(0x90, 60, 100)},
      {0x00FFFF90, PackShort(0x90, 0x7F, 0x7F)},      // data bytes >= 0x80 masked
      {0xFF6405C3, PackShort(0xC3, 5)},               // unused byte and the top byte cleared
      {PackShort(0xF8, 1, 2), 0xF8},
      {PackShort(0xF2, 0x10, 0x20), PackShort(0xF2, 0x10, 0x20)},
      {PackShort(0x3C, 0x40), 0},                     // no status
      {PackShort(0xF0, 0x41), 0},                     // system exclusive is a long message
      {PackShort(0xF7), 0},
      {PackShort(0xFD), 0},
  };
  VirtualClock clock;
  TestMidiDevice device(clock);
  MidiOutput out(device.OpenOutput(0));
  for (const auto& c : cases) {
    device.ClearMessages();
    // The expected word doubles as the expected return value: 0 means SendShort returns false and
    // nothing reaches the device.
    EXPECT_EQ(out.SendShort(c.in), c.out != 0) << std::hex << c.in;
    const auto msgs = device.Messages();
    if (c.out == 0) {
      EXPECT_TRUE(msgs.empty());
    } else {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0].ShortWord(), c.out);
      // The device gets just the bytes the status calls for: two for 0xC3, one for 0xF8, even when
      // the packed word carried more.
      EXPECT_EQ(msgs[0].bytes.size(), size_t(ShortMessageLength(ShortStatus(c.out))));
    }
  }
  // A long message may not start with a data byte, nor be empty.
  const uint8_t data_first[] = {0x41, 0xF7};
  EXPECT_FALSE(out.SendLong(data_first));
  EXPECT_FALSE(out.SendLong({}));
}

TEST(MidiOutput, ConcurrentSendersNeitherLoseNorInterleaveMessages) {
  VirtualClock clock;
  TestMidiDevice device(clock);
  MidiOutput out(device.OpenOutput(0));
  constexpr int kEach = 5000;
  // The channel is in the status and again in the last data byte, and the middle byte counts up
  // modulo 128. Bytes mixed from two senders, or a lost message, therefore show up in the checks
  // below.
  auto sender = [&](uint8_t channel) {
    const uint8_t sysex[] = {0xF0, 0x7D, channel, 0x01, 0x02, 0x03, 0xF7};
    for (int i = 0; i < kEach; ++i) {
      out.SendShort(PackShort(static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(i & 0x7F), channel));
      if (i % 50 == 0) out.SendLong(sysex);
    }
  };
  std::thread a(sender, 1), b(sender, 2);
  a.join();
  b.join();
  int count[3] = {};
  int next[3] = {};
  for (const auto& m : device.Messages()) {
    if (m.is_long) {
      // Each SysEx has to arrive as one record of all 7 bytes, with no short message inside it.
      ASSERT_EQ(m.bytes.size(), 7u);
      continue;
    }
    const int ch = m.bytes[0] & 0x0F;
    ASSERT_TRUE(ch == 1 || ch == 2);
    // If message 5 of a sender were lost, 6 would arrive where 5 is expected.
    EXPECT_EQ(m.bytes[1], next[ch] & 0x7F);  // each sender's order is kept
    EXPECT_EQ(m.bytes[2], ch);
    ++next[ch];
    ++count[ch];
  }
  EXPECT_EQ(count[1], kEach);
  EXPECT_EQ(count[2], kEach);
}

TEST(MidiSystem, IndexesRunAcrossBackendsInOrder) {
  VirtualClock clock;
  MidiSystem system(clock);
  // The first device takes outputs 0 and 1, so "C" becomes 2. It has no inputs, so "In C" is input
  // 0: the two directions are numbered separately.
  auto& first = system.Add(std::make_unique<TestMidiDevice>(clock, std::vector<std::string>{"A", "B"},
                                                            std::vector<std::string>{}));
  auto& second = system.Add(std::make_unique<TestMidiDevice>(clock, std::vector<std::string>{"C"},
                                                             std::vector<std::string>{"In C"}));
  EXPECT_EQ(system.OutputNames(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(system.InputNames(), (std::vector<std::string>{"In C"}));
  auto c = system.OpenOutput(2);
  ASSERT_TRUE(c);
  c->SendShort(0xFE);
  EXPECT_TRUE(first.Messages().empty());
  EXPECT_EQ(second.Messages().size(), 1u);
  auto b = system.OpenOutput(1);
  ASSERT_TRUE(b);
  b->SendShort(0xFE);
  ASSERT_EQ(first.Messages().size(), 1u);
  // The port sees the index within its own backend.
  EXPECT_EQ(first.Messages()[0].output, 1u);
  EXPECT_FALSE(system.OpenOutput(3));
  EXPECT_FALSE(system.OpenInput(1, {}));
  EXPECT_TRUE(system.OpenInput(0, {}));
}

TEST(MidiSystem, BuiltinSynthesizerIsListedFirst) {
  VirtualClock clock;
  std::vector<std::string> reports;
  MidiSystemOptions options;
  options.synth_audio = false;
  options.report = [&](std::string_view t) { reports.emplace_back(t); };
  auto system = CreateMidiSystem(clock, options);
  const auto names = system->OutputNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], kBuiltinSynthName);
  // The literal pins the text itself, so changing the constant alone makes this fail.
  EXPECT_EQ(names[0], "Built-in synthesizer (FluidSynth)");
}

TEST(AlsaSequencer, WithoutASequencerListsNothingAndSaysSoOnce) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has a sequencer";
  VirtualClock clock;
  std::vector<std::string> reports;
  AlsaSequencerBackend alsa(clock, [&](std::string_view t) { reports.emplace_back(t); });
  EXPECT_TRUE(alsa.OutputNames().empty());
  EXPECT_TRUE(alsa.InputNames().empty());
  EXPECT_TRUE(alsa.OutputNames().empty());
  EXPECT_FALSE(alsa.OpenOutput(0));
  EXPECT_FALSE(alsa.OpenInput(0, {}));
  // Five calls hit the absent sequencer, yet the report comes once.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("sequencer"), std::string::npos);
}

}  // namespace
}  // namespace melodar::platform
