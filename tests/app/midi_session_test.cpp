// The program's device work on the MIDI thread: the start-up's opening and set-up, then the
// MIDI settings dialog's reopening and set-up, reach the devices in that order, paced, while
// the interface thread never waits for a pause.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/midi_session.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_worker.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_output.h"
#include "playback/sound_module_setup.h"
#include "tests/app/form_dialogs.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

using testing::DocBuilder;

// The program's MIDI side on the test device: two outputs and two inputs, the MIDI thread, and a
// GS document, whose set-up sends five paced messages.
struct SessionRig {
  explicit SessionRig(bool auto_advance_clock) : clock(auto_advance_clock, 5'000'000) {
    devices.AttachWorker(&worker);
    DocBuilder().SongHeaderByte(doc::sh::kSoundModule, 0).BuildInto(document);
  }
  ~SessionRig() { devices.AttachWorker(nullptr); }
  platform::VirtualClock clock;
  platform::MidiSystem system{clock};
  platform::TestMidiDevice& device = system.Add(std::make_unique<platform::TestMidiDevice>(
      clock, std::vector<std::string>{"Out A", "Out B"}, std::vector<std::string>{"In A", "In B"}));
  playback::MidiDevices devices{system};
  platform::MidiWorker worker;
  doc::Document document;
  playback::MidiSender sender{devices, document};
  playback::SoundModuleSetup setup{sender};
};

TEST(MidiSessionThread, StartUpThenSettingsDialogReachTheDevicesInOrderWithoutHoldingTheCaller) {
  SessionRig rig(/*auto_advance_clock=*/false);
  auto& [clock, system, device, devices, worker, document, sender, setup] = rig;
  platform::OptionsRecord options;
  options.SetU32(platform::opt::kMidiOutIndex, 0);
  options.SetU32(platform::opt::kMidiInIndex, 0);
  FormDialogs dialogs;
  dialogs.midi_settings = [](MidiSettingsForm& f) {
    f.output = 1;
    f.input = 1;
    return true;
  };
  IdlePlayer idle;

  const int64_t t0 = clock.NowUs();
  auto ui = std::async(std::launch::async, [&] {
    OpenMidiDevicesInOrder(devices, options);
    setup.SendDocumentSetup();
    return ShowMidiSettingsDialog(dialogs, system, devices, options, idle, [&] { setup.SendDocumentSetup(); });
  });
  const bool returned = ui.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the interface thread waited for the set-up's pauses";
  EXPECT_EQ(clock.NowUs(), t0);
  for (int i = 0; i < 20000 && !(worker.Idle() && (returned || ui.wait_for(std::chrono::seconds(0)) == std::future_status::ready)); ++i) {
    clock.AdvanceMs(2);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_TRUE(ui.get());
  devices.Drain();

  struct PerOutput {
    int sysex = 0, programs = 0;
  } out[2];
  size_t last_on_a = 0, first_on_b = SIZE_MAX;
  std::vector<int64_t> sysex_us;
  const auto messages = device.Messages();
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    ASSERT_LT(m.output, 2u);
    if (m.is_long && m.bytes.front() == 0xF0) ++out[m.output].sysex, sysex_us.push_back(m.time_us);
    if (!m.is_long && (m.bytes[0] & 0xF0) == 0xC0) ++out[m.output].programs;
    if (m.output == 0) last_on_a = i;
    else first_on_b = std::min(first_on_b, i);
  }
  EXPECT_EQ(out[0].sysex, 5);
  EXPECT_EQ(out[0].programs, 16);
  EXPECT_EQ(out[1].sysex, 5);
  EXPECT_EQ(out[1].programs, 16);
  EXPECT_LT(last_on_a, first_on_b);  // the first set-up is done before the devices change
  for (size_t i = 1; i < sysex_us.size(); ++i) EXPECT_GE(sysex_us[i] - sysex_us[i - 1], 300'000) << i;
  EXPECT_EQ(device.InputLog(),
            (std::vector<std::string>{"open 0", "start", "stop", "reset", "close", "open 1", "start"}));
  devices.AttachWorker(nullptr);
}

// A burst of documents, each stopping the one before and sending its set-up while the MIDI
// thread is still busy: only the last set-up is left to send, every stop's messages still go,
// and the end drops a set-up that is still queued.
TEST(MidiSessionThread, ANewerDocumentsSetUpSupersedesTheQueuedOnes) {
  SessionRig rig(/*auto_advance_clock=*/true);
  auto& [clock, system, device, devices, worker, document, sender, setup] = rig;
  platform::OptionsRecord options;
  OpenMidiDevicesInOrder(devices, options);
  worker.Drain();

  const auto count = [&] {
    struct {
      int sysex = 0, programs = 0, pedals = 0;
    } n;
    for (const auto& m : device.Messages()) {
      if (m.is_long && m.bytes.front() == 0xF0) ++n.sysex;
      if (!m.is_long && (m.bytes[0] & 0xF0) == 0xC0) ++n.programs;
      if (!m.is_long && (m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 0x40) ++n.pedals;
    }
    return n;
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  worker.Run([released] { released.wait(); });
  for (int document_number = 0; document_number < 30; ++document_number) {
    sender.SendHoldPedal(0, 0);  // the stop of the document before
    SendDocumentSetupAsBatch(&worker, setup);
  }
  release.set_value();
  worker.Drain();
  auto n = count();
  EXPECT_EQ(n.sysex, 5);
  EXPECT_EQ(n.programs, 16);
  EXPECT_EQ(n.pedals, 30);

  // The end: a set-up still queued goes, the stop's messages behind it are still sent.
  std::promise<void> release_again;
  std::shared_future<void> released_again = release_again.get_future().share();
  worker.Run([released_again] { released_again.wait(); });
  SendDocumentSetupAsBatch(&worker, setup);
  sender.SendHoldPedal(0, 0);
  worker.DropBatches();
  release_again.set_value();
  worker.Drain();
  n = count();
  EXPECT_EQ(n.sysex, 5);
  EXPECT_EQ(n.pedals, 31);
}

}  // namespace
}  // namespace melodar::app
