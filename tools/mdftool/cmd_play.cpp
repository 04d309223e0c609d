// mdftool play: the stream player on a device in real time, into a WAV file through the built-in
// synthesizer, or on the test device against a virtual clock to list what a device receives.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/doc/directory.h"
#include "core/doc/document.h"
#include "core/doc/measures.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_message.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/stream_walk.h"
#include "platform/midi/test_midi_device.h"
#include "core/doc/song_header.h"
#include "platform/midi/wav_render.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "playback/performance_builder.h"
#include "playback/rules/playback_order.h"
#include "playback/sound_module_setup.h"
#include "playback/stream_player.h"
#include "tools/mdftool/command.h"
#include "tools/mdftool/media_commands.h"

namespace mdftool {
namespace {

using namespace melodar;

// Waits for the player's stop report, which arrives on the stream's thread.
class StopWaiter {
 public:
  // The callback keeps a pointer to this waiter, so the waiter must stay alive for as long as the
  // player may still report.
  std::function<void()> Report() {
    return [this] {
      // The flag is set under the mutex that Wait holds while testing it, so a stop cannot slip in
      // between that test and the sleep.
      std::lock_guard lock(mutex_);
      stopped_ = true;
      cv_.notify_all();
    };
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    // The condition covers a stop reported before Wait is called, which returns at once, and
    // wake-ups without a report. Nothing clears the flag, so one waiter serves one playback.
    cv_.wait(lock, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

// The tick in playback order at which measure `m` of the first used part begins.
std::optional<uint32_t> MeasureStartTick(const doc::Document& document, int m) {
  // Finds the measure in the part's own event stream, then converts that position to a tick in
  // playback order, the scale PlayRequest::start_tick uses. An empty result means there is no
  // usable part or no such measure.
  const int part = doc::FirstNonEmptyPart(document);
  if (part < 1 || part > 16) return std::nullopt;
  const doc::Pos entry = doc::GetPartEntry(part);
  const doc::MeasureSeek seek = doc::FindMeasureStart(doc::EntryStream(document, entry), m);
  // Measure 1 is let through even when the seek does not find it, and the position the seek
  // returned is used. Later measures must be found.
  if (!seek.found && m > 1) return std::nullopt;
  return playback::PlaybackTickOfEvent(document, entry, seek.pos);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  // Room for a space, two hex digits and the terminator. The space is left out before the first
  // byte, so three bytes print as "90 3C 40".
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
    s += b;
  }
  return s;
}

// Lines "TIME_MS TICK BYTES": every message the test device received. Messages of the stream
// carry their stream tick; those sent beside it (song position, stop, controller resets and the
// silencing at stop) carry "-".
int WriteEvents(const std::string& path, const std::vector<platform::RecordedMidiMessage>& messages,
                const std::vector<std::span<const uint8_t>>& buffers, uint32_t tempo_us, int64_t start_us) {
  struct StreamMessage {
    std::vector<uint8_t> bytes;
    uint64_t tick;
  };
  // Works in two passes: first the stream is expanded into the messages it should produce, each
  // with its tick, then the received messages are paired with that list in order.
  std::vector<StreamMessage> sent;
  platform::WalkStream(buffers, tempo_us, platform::kStreamTimeDivision, [&](const platform::TimedStreamEvent& e) {
    const uint8_t type = platform::EventTypeByte(e.record.word);
    if (type == static_cast<uint8_t>(platform::StreamEventType::kLong)) {
      sent.push_back({{e.data.begin(), e.data.end()}, e.tick});
    } else if (type == static_cast<uint8_t>(platform::StreamEventType::kShort)) {
      // The low byte of the word is the status and the data bytes follow upwards, so 0x403C90 with
      // length 3 is unpacked as 90 3C 40. The length depends on the status byte.
      const uint32_t word = platform::NormalizeShort(e.record.word & platform::kEventParamMask);
      const int length = platform::ShortMessageLength(static_cast<uint8_t>(word));
      std::vector<uint8_t> bytes;
      for (int i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
      // A word that is zero after normalizing carries no message. Listing it would leave an entry
      // that no received message equals, and all later ticks would be lost.
      if (word != 0) sent.push_back({bytes, e.tick});
    }
  });
  std::string text;
  size_t next = 0;
  char line[64];
  for (const auto& m : messages) {
    // Microseconds since the start become milliseconds with three decimals, so 1500 prints as
    // 1.500 and nothing is rounded away.
    const double ms = static_cast<double>(m.time_us - start_us) / 1000.0;
    // Only the next expected message is compared, by its bytes. A message that differs gets "-"
    // and leaves next where it is, so extra messages between two stream events do not disturb the
    // pairing.
    if (next < sent.size() && sent[next].bytes == m.bytes) {
      std::snprintf(line, sizeof line, "%.3f %llu ", ms, static_cast<unsigned long long>(sent[next].tick));
      ++next;
    } else {
      std::snprintf(line, sizeof line, "%.3f - ", ms);
    }
    text += line + Hex(m.bytes) + "\n";
  }
  return WriteOutput(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The spans only point into the buffers of the set, so the set must outlive them. The callers keep
// it in a local variable until the work is done.
std::vector<std::span<const uint8_t>> Spans(const playback::StreamBufferSet& set) {
  std::vector<std::span<const uint8_t>> spans;
  for (const auto& b : set.buffers) spans.emplace_back(b.events);
  return spans;
}

int PlayOnTestDevice(const doc::Document& document, const playback::PlayRequest& request, const std::string& path) {
  // The system and the test device share this one clock, which also supplies start_us, so recorded
  // times and the start are on the same scale.
  platform::VirtualClock clock(true);
  platform::MidiSystem system(clock);
  auto& device = system.Add(std::make_unique<platform::TestMidiDevice>(clock));
  playback::MidiDevices devices(system);
  devices.OpenMidiOut(0);
  playback::MidiSender sender(devices, document);
  playback::StreamPlayer player(sender, 0);
  // The tempo a document set-up would give the player (the test device takes no set-up).
  player.SetBaseTempo(doc::SongHeader(document).Tempo());
  StopWaiter waiter;
  // Set before PlayStart, because the stop is reported from another thread and could otherwise
  // come before anyone listens, leaving Wait asleep for good.
  player.SetStopReport(waiter.Report());
  player.request() = request;
  // Taken before PlayStart, so that messages sent while the stream is being opened are timed from
  // the same zero.
  const int64_t start_us = clock.NowUs();
  if (!player.PlayStart()) return Refuse("the test device would not open a stream");
  waiter.Wait();
  // The buffers and the tempo are fetched before PlayStop, while the player still stands as it did
  // at the end of the music. WriteEvents needs both to work out the ticks again.
  const playback::StreamBufferSet set = player.buffers();
  const uint32_t tempo = player.stream_tempo();
  player.PlayStop();
  return WriteEvents(path, device.Messages(), Spans(set), tempo, start_us);
}

// Opens no MIDI device: the stream buffers are built directly from the performance and handed to
// the synthesizer, so no player, sender or stop report is involved.
int RenderWav(const doc::Document& document, const playback::PlayRequest& request, const std::string& path) {
  playback::Performance perf;
  playback::BuildPerformance(document, perf);
  playback::NoteBookkeeping notes;
  playback::PlayControls controls;
  controls.base_tempo = doc::SongHeader(document).Tempo();  // what the document set-up gives the player
  const playback::StreamBuildInput input{document, perf, {request.pre_roll, request.start_tick, request.end_tick},
                                         request.metronome_interval, controls, true};
  const playback::StreamBuild build = playback::BuildStreamBuffers(input, notes);
  platform::WavRenderOptions options;
  // The environment variable replaces the SoundFont in the options; when it is not set, their
  // default stays.
  if (const char* env = std::getenv("MELODAR_SOUNDFONT")) options.soundfont = env;
  // The renderer gets the starting tempo from the build itself, so both agree on how long the
  // first ticks last.
  options.us_per_quarter = build.initial_tempo_us;
  const auto result = platform::RenderStreamToWav(Spans(build.set), path, options);
  if (!result.ok) return Refuse(result.error);
  // A cut stream is still written and still counts as success; only this note tells of it.
  if (build.set.truncated) std::fprintf(stderr, "the stream reached its buffer limit: the music was cut\n");
  return kOk;
}

int PlayOnDevice(const doc::Document& document, const playback::PlayRequest& request,
                 const std::optional<std::string>& name) {
  platform::SteadyClock clock;
  platform::MidiSystemOptions options;
  auto system = platform::CreateMidiSystem(clock, options);
  const auto names = system->OutputNames();
  uint32_t index = 0;
  if (name) {
    // When the name is not found, find returns the end and the index equals names.size(), which
    // the next test catches. That also covers an empty list of outputs.
    index = static_cast<uint32_t>(std::find(names.begin(), names.end(), *name) - names.begin());
    if (index >= names.size()) return Refuse("no MIDI output named " + *name);
  } else if (names.empty()) {
    return Refuse("no MIDI output");
  }
  playback::MidiDevices devices(*system);
  if (!devices.OpenMidiOut(index)) return Refuse("cannot open " + names[index]);
  playback::MidiSender sender(devices, document);
  playback::StreamPlayer player(sender, index);
  // As the program does when it opens a document: the module is brought into its state first.
  playback::SoundModuleSetup setup(sender, player.MakeSetupHooks());
  setup.SendDocumentSetup();
  StopWaiter waiter;
  player.SetStopReport(waiter.Report());
  player.request() = request;
  if (!player.PlayStart()) return Refuse("cannot open a stream on " + names[index]);
  waiter.Wait();
  player.PlayStop();
  return kOk;
}

// --events alone plays on the test device against a virtual clock (instantly); with --device
// the same stream also plays on that device in real time.
int Play(const Args& args) {
  std::string problem;
  const auto parsed =
      ParseArgs(args, {.with_value = {"--device", "--wav", "--events", "--from-measure"}, .flags = {}, .positional = 1, .required = {}}, &problem);
  if (!parsed) return UsageError("play", problem);
  int measure = 1;
  if (const auto m = parsed->Get("--from-measure")) {
    char* end = nullptr;
    const long v = std::strtol(m->c_str(), &end, 10);
    // The text must be a number to its last character. The empty string needs its own test, since
    // strtol leaves end on its terminator.
    if (m->empty() || *end != '\0' || v < 1 || v > 65535) return UsageError("play", "--from-measure wants 1-65535");
    measure = static_cast<int>(v);
  }
  doc::Document document;
  std::string reason;
  if (!LoadDocumentFile(parsed->positional[0], document, &reason)) return Refuse(reason);

  playback::PlayRequest request;
  // The start tick is worked out once and shared by all three outputs, so they begin at the same
  // place. The other fields of the request keep their defaults.
  const auto start = MeasureStartTick(document, measure);
  if (!start) return Refuse(parsed->positional[0] + ": the score has no measure " + std::to_string(measure));
  request.start_tick = *start;

  const auto wav = parsed->Get("--wav");
  const auto events = parsed->Get("--events");
  const auto device = parsed->Get("--device");
  // The file outputs run before the real device, and the first failure ends the command, so a bad
  // path is reported before any real-time playing.
  if (events) {
    if (const int rc = PlayOnTestDevice(document, request, *events); rc != kOk) return rc;
  }
  if (wav) {
    if (const int rc = RenderWav(document, request, *wav); rc != kOk) return rc;
  }
  // A real device plays when no file was asked for, or when --device names one. So --wav alone
  // opens no device, while --wav with --device does both.
  if ((!wav && !events) || device) return PlayOnDevice(document, request, device);
  return kOk;
}

MDFTOOL_COMMAND("play", kPlayUsage, Play);

}  // namespace
}  // namespace mdftool
