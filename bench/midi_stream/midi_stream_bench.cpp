// Lateness of the stream thread on the real-time path: every event's send time against the
// deadline its tick and the tempo changes give. Run: midi_stream_bench (about 30 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <future>
#include <mutex>

#include "platform/midi/midi_message.h"
#include "platform/midi/midi_stream.h"
#include "platform/midi/stream_walk.h"

namespace melodar::platform {
namespace {

// Notes the steady time of every message; does nothing else, so only the scheduling is measured.
class TimingPort final : public MidiOutPort {
 public:
  explicit TimingPort(SteadyClock& clock, std::vector<int64_t>& times) : clock_(clock), times_(times) {}
  bool Short(uint32_t) override {
    times_.push_back(clock_.NowUs());
    return true;
  }
  bool Long(std::span<const uint8_t>) override {
    times_.push_back(clock_.NowUs());
    return true;
  }

 private:
  SteadyClock& clock_;
  std::vector<int64_t>& times_;
};

void BM_StreamLateness(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  // 480,000 us per quarter at 96 ticks: 5 ms a tick; an event every 2 ticks, with a tempo
  // change every 4 seconds between 480,000 and 240,000.
  std::vector<std::vector<uint8_t>> buffers(1);
  int64_t planned_us = 0;
  uint32_t tempo = 480000;
  int64_t next_change = 4'000'000;
  while (planned_us < seconds * 1'000'000LL) {
    if (buffers.back().size() > 0xF800) buffers.emplace_back();
    StreamBufferWriter w(buffers.back());
    if (planned_us >= next_change) {
      tempo = tempo == 480000 ? 240000 : 480000;
      w.Tempo(0, tempo, false);
      next_change += 4'000'000;
    }
    w.Short(2, PackShort(0x90, 60, 1), false);
    planned_us += 2LL * tempo / 96;
  }
  std::vector<std::span<const uint8_t>> spans(buffers.begin(), buffers.end());
  std::vector<int64_t> expected;
  WalkStream(spans, 480000, 96, [&](const TimedStreamEvent& e) {
    if (EventTypeByte(e.record.word) == 0) expected.push_back(e.time_us);
  });

  for (auto _ : state) {
    SteadyClock clock;
    std::vector<int64_t> sent;
    sent.reserve(expected.size());
    std::promise<void> done;
    const auto last = static_cast<uint32_t>(buffers.size() - 1);
    MidiStream stream(std::make_unique<TimingPort>(clock, sent), clock,
                      {{}, [&](uint32_t id) {
                         if (id == last) done.set_value();
                       }});
    stream.SetTempo(480000);
    for (size_t i = 0; i < buffers.size(); ++i) stream.Queue(buffers[i], static_cast<uint32_t>(i));
    const int64_t start = clock.NowUs();
    stream.Restart();
    done.get_future().wait();
    stream.Close();

    std::vector<int64_t> late;
    for (size_t i = 0; i < sent.size() && i < expected.size(); ++i) late.push_back(sent[i] - (start + expected[i]));
    std::sort(late.begin(), late.end());
    auto at = [&](double q) { return late.empty() ? 0.0 : double(late[size_t(q * double(late.size() - 1))]); };
    state.counters["events"] = double(late.size());
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = late.empty() ? 0.0 : double(late.back());
    state.counters["min_us"] = late.empty() ? 0.0 : double(late.front());
  }
}
BENCHMARK(BM_StreamLateness)->Arg(30)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace melodar::platform
