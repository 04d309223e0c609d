/*
 * Presents the devices of several back-ends as one list, numbered from 0 in the order the
 * back-ends were added. Listing and opening each ask the back-ends for their names afresh, so an
 * index means the same device in both only while no device comes or goes in between. An output is
 * opened as a bare port and then wrapped for direct sending or for streaming, while an input is
 * handed out as its back-end made it.
 */
#include "platform/midi/midi_system.h"

#include <cstdio>

#include "platform/midi/alsa_backend.h"
#include "platform/midi/fluid_backend.h"

namespace melodar::platform {

namespace {
template <class Names, class Open>
auto OpenAcross(std::vector<std::unique_ptr<MidiBackend>>& backends, uint32_t index, Names names, Open open)
    -> decltype(open(*backends.front(), size_t{0})) {
  // With back-ends of 2 and 3 devices, index 3 fails 3 < 2, becomes 1 and opens device 1 of the
  // second; index 5 runs past both and gives nullptr.
  size_t rest = index;
  for (auto& b : backends) {
    const size_t count = names(*b).size();
    if (rest < count) return open(*b, rest);
    rest -= count;
  }
  return nullptr;
}

std::vector<std::string> Concat(std::vector<std::unique_ptr<MidiBackend>>& backends, bool outputs) {
  std::vector<std::string> all;
  for (auto& b : backends) {
    auto names = outputs ? b->OutputNames() : b->InputNames();
    all.insert(all.end(), names.begin(), names.end());
  }
  return all;
}
}  // namespace

std::vector<std::string> MidiSystem::OutputNames() { return Concat(backends_, true); }
std::vector<std::string> MidiSystem::InputNames() { return Concat(backends_, false); }

std::unique_ptr<MidiOutPort> MidiSystem::OpenOutPort(uint32_t index) {
  return OpenAcross(
      backends_, index, [](MidiBackend& b) { return b.OutputNames(); },
      [](MidiBackend& b, size_t i) { return b.OpenOutput(i); });
}

std::unique_ptr<MidiOutput> MidiSystem::OpenOutput(uint32_t index) {
  auto port = OpenOutPort(index);
  return port ? std::make_unique<MidiOutput>(std::move(port)) : nullptr;
}

std::unique_ptr<MidiStream> MidiSystem::OpenStream(uint32_t index, StreamCallbacks callbacks) {
  auto port = OpenOutPort(index);
  return port ? std::make_unique<MidiStream>(std::move(port), clock_, std::move(callbacks)) : nullptr;
}

std::unique_ptr<MidiInPort> MidiSystem::OpenInput(uint32_t index, MidiInputCallback callback) {
  return OpenAcross(
      backends_, index, [](MidiBackend& b) { return b.InputNames(); },
      [&](MidiBackend& b, size_t i) { return b.OpenInput(i, callback); });
}

std::unique_ptr<MidiSystem> CreateMidiSystem(Clock& clock, const MidiSystemOptions& options) {
  MidiReport report = options.report;
  // A string_view need not end in a zero byte, hence the explicit length.
  if (!report) report = [](std::string_view text) { std::fprintf(stderr, "midi: %.*s\n", int(text.size()), text.data()); };
  auto system = std::make_unique<MidiSystem>(clock);
  // Without the synthesizer the ALSA ports start at index 0 instead of following it.
  if (options.builtin_synth) {
    FluidSynthOptions fo;
    fo.soundfont = options.soundfont;
    fo.audio = options.synth_audio;
    fo.report = report;
    system->Add(std::make_unique<FluidSynthBackend>(fo));
  }
  if (options.alsa) system->Add(std::make_unique<AlsaSequencerBackend>(clock, report));
  return system;
}

}  // namespace melodar::platform
