// The stream thread on a virtual clock: exact times, callbacks, stop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/midi/midi_message.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"

namespace melodar::platform {
namespace {

// Plays streams into TestMidiDevice under a virtual clock and compares the recorded messages,
// their times and the callbacks. Each test opens a stream, queues buffers and calls Restart;
// playing goes on in another thread, so results are awaited through a promise or by polling here,
// for at most ten real seconds. StreamFixture's clock advances by itself, while ManualStream's
// moves just when a test advances it, which lets a test stand right before a deadline.
template <class Pred>
bool WaitFor(Pred pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct StreamFixture : ::testing::Test {
  // The clock starts at 1'000'000 us, so expected device times are that plus the time into the
  // stream.
  explicit StreamFixture(bool auto_advance = true) : clock(auto_advance, 1'000'000), system(clock) {
    device = &system.Add(std::make_unique<TestMidiDevice>(clock));
  }
  // Declared before system, which is constructed from it; members are built in this order and
  // destroyed in reverse.
  VirtualClock clock;
  MidiSystem system;
  // Owned by system, which took the unique_ptr.
  TestMidiDevice* device;
};

TEST_F(StreamFixture, EventTimesFollowTempoChangesOnTheVirtualClock) {
  std::vector<uint8_t> a, b;
  StreamBufferWriter wa(a);
  const uint32_t on = wa.Short(0, PackShort(0x90, 60, 100));
  wa.Short(96, PackShort(0x80, 60, 0));          // 500 ms at 120 bpm
  wa.Tempo(0, 250000);                           // 240 bpm from here
  wa.Short(48, PackShort(0x90, 62, 90), false);  // +125 ms
  StreamBufferWriter wb(b);
  wb.Tempo(0, 1000001);
  wb.Short(96, PackShort(0x80, 62, 0));          // +1.000001 s
  const uint8_t reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  wb.Long(1, reset);                             // one tick of the odd tempo: 10416.67 us
  // This and the vectors are declared before the stream because its callbacks write to them: the
  // stream is destroyed first.
  std::promise<void> done;
  std::vector<std::pair<uint32_t, uint32_t>> positions;
  std::vector<uint32_t> finished;
  auto stream = system.OpenStream(0, {[&](uint32_t id, uint32_t off) { positions.emplace_back(id, off); },
                                      [&](uint32_t id) {
                                        finished.push_back(id);
                                        // Buffer 2 is the last, so its completion means all events
                                        // have been played and reported, and the vectors can be
                                        // read.
                                        if (id == 2) done.set_value();
                                      }});
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->SetTempo(500000));
  ASSERT_TRUE(stream->Queue(a, 1));
  ASSERT_TRUE(stream->Queue(b, 2));
  ASSERT_TRUE(stream->Restart());
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  const auto msgs = device->Messages();
  ASSERT_EQ(msgs.size(), 5u);
  const int64_t t0 = 1'000'000;
  // The last time is truncated once, over the whole sum: 97 ticks of 1000001/96 us are 1010417.68,
  // giving 1010417. Tempo events reach no device, hence five messages.
  const int64_t expect[] = {t0, t0 + 500000, t0 + 625000, t0 + 625000 + 1000001, t0 + 625000 + 1010417};
  for (size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(msgs[i].time_us, expect[i]) << i;
  EXPECT_EQ(msgs[0].ShortWord(), PackShort(0x90, 60, 100));
  EXPECT_TRUE(msgs[4].is_long);
  EXPECT_EQ(msgs[4].bytes, std::vector<uint8_t>(std::begin(reset), std::end(reset)));
  // The event without the callback flag reports nothing; tempo events report too.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {{1, on}, {1, 12}, {1, 24}, {2, 0}, {2, 12}, {2, 24}};
  EXPECT_EQ(positions, want);
  EXPECT_EQ(finished, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(stream->PositionTicks(), 96u + 48u + 96u + 1u);
}

TEST_F(StreamFixture, MalformedBufferIsRefusedAndNothingPlays) {
  auto stream = system.OpenStream(0, {});
  ASSERT_TRUE(stream);
  const uint8_t bad[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0x80};
  EXPECT_FALSE(stream->Queue(bad, 1));
  // Restart succeeds with nothing queued, as the refused buffer left no trace.
  EXPECT_TRUE(stream->Restart());
  stream->Close();
  EXPECT_TRUE(device->Messages().empty());
}

struct ManualStream : StreamFixture {
  ManualStream() : StreamFixture(false) {}
};

TEST_F(ManualStream, StopSilencesTheNotesTheStreamLeftSounding) {
  std::vector<uint8_t> buf;
  StreamBufferWriter w(buf);
  w.Short(0, PackShort(0x90, 60, 100));
  w.Short(0, PackShort(0x90, 60, 100));   // the same key twice: two note-offs
  w.Short(0, PackShort(0x93, 64, 100));
  w.Short(0, PackShort(0x95, 70, 100));
  w.Short(0, PackShort(0x95, 70, 0));     // ended by velocity 0
  w.Short(0, PackShort(0xB7, 7, 100));    // channel 7 used without notes
  w.Short(960, PackShort(0x90, 72, 100)); // never reached
  std::atomic<int> reported{0};
  auto stream = system.OpenStream(0, {[&](uint32_t, uint32_t) { ++reported; }, {}});
  ASSERT_TRUE(stream && stream->Queue(buf, 7) && stream->Restart());
  // The six events at tick 0 have been played; the seventh is due 960 ticks on, which is 5 s.
  // Clearing the device before this point would let note-ons slip into the comparison below.
  ASSERT_TRUE(WaitFor([&] { return reported == 6; }));
  device->ClearMessages();
  clock.AdvanceMs(100);  // not yet at the last event
  ASSERT_TRUE(stream->Stop());
  std::vector<uint32_t> sent;
  for (const auto& m : device->Messages()) sent.push_back(m.ShortWord());
  // Note-offs come first, one for each note-on still open, then controller 0x7B (all notes off) on
  // each channel the stream used, in channel order. Channel 5 gets no note-off because its note
  // had ended, but still gets the controller.
  const std::vector<uint32_t> want = {PackShort(0x80, 60, 0), PackShort(0x80, 60, 0), PackShort(0x83, 64, 0),
                                      PackShort(0xB0, 0x7B, 0), PackShort(0xB3, 0x7B, 0), PackShort(0xB5, 0x7B, 0),
                                      PackShort(0xB7, 0x7B, 0)};
  EXPECT_EQ(sent, want);
  // After the stop nothing more plays, and a second stop has nothing to silence.
  device->ClearMessages();
  clock.AdvanceMs(20000);
  // Real time, to give the stream thread a chance to send something it should not.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(stream->Stop());
  EXPECT_TRUE(device->Messages().empty());
  EXPECT_EQ(stream->PositionTicks(), 0u);
}

TEST_F(ManualStream, EventsWaitForTheirDeadline) {
  std::vector<uint8_t> buf;
  StreamBufferWriter(buf).Short(96, PackShort(0x90, 60, 100));
  auto stream = system.OpenStream(0, {});
  ASSERT_TRUE(stream && stream->Queue(buf, 1) && stream->Restart());
  // One microsecond short of 96 ticks at the default tempo, which are 500000 us.
  clock.AdvanceUs(499999);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(device->Messages().empty());
  clock.AdvanceUs(1);
  ASSERT_TRUE(WaitFor([&] { return device->Messages().size() == 1; }));
  EXPECT_EQ(device->Messages()[0].time_us, 1'500'000);
}

TEST_F(ManualStream, BufferQueuedAfterTheStreamRanDryCountsFromItsQueueing) {
  std::vector<uint8_t> a, b;
  StreamBufferWriter(a).Short(0, PackShort(0x90, 60, 100));
  StreamBufferWriter(b).Short(96, PackShort(0x80, 60, 0));
  std::atomic<int> done{0};
  auto stream = system.OpenStream(0, {{}, [&](uint32_t) { ++done; }});
  ASSERT_TRUE(stream && stream->Queue(a, 1) && stream->Restart());
  // Makes sure the stream has run out before the clock moves on.
  ASSERT_TRUE(WaitFor([&] { return done == 1; }));
  clock.AdvanceMs(3000);
  ASSERT_TRUE(stream->Queue(b, 2));
  // The clock moves as soon as Queue returns, so the due time has to be anchored at the Queue
  // call, not at the moment the thread picks the buffer up.
  clock.AdvanceMs(500);
  ASSERT_TRUE(WaitFor([&] { return done == 2; }));
  const auto msgs = device->Messages();
  ASSERT_EQ(msgs.size(), 2u);
  // 3 s of idling plus 500 ms for 96 ticks. Counted from the start of the stream, the note would
  // have been due at 500 ms, long past.
  EXPECT_EQ(msgs[1].time_us, 1'000'000 + 3'500'000);
}

}  // namespace
}  // namespace melodar::platform
