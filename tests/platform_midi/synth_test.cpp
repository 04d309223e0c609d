// The built-in synthesizer with the small TimGM6mb SoundFont, measured in rendered WAV files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <fluidsynth.h>

#include <chrono>
#include <thread>

#include "platform/midi/fluid_backend.h"
#include "platform/midi/fluid_synth_engine.h"
#include "platform/midi/midi_message.h"
#include "platform/midi/stream_event.h"
#include "platform/midi/wav_render.h"

namespace melodar::platform {
namespace {

constexpr const char* kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  double Rms(double from_s, double to_s) const {
    const size_t a = size_t(from_s * rate) * 2, b = std::min(samples.size(), size_t(to_s * rate) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
  }
};

Wav ReadWav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  Wav w;
  if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return w;
  w.rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24;
  const uint32_t data = bytes[40] | bytes[41] << 8 | bytes[42] << 16 | uint32_t(bytes[43]) << 24;
  EXPECT_EQ(data + 44, bytes.size());
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) w.samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return w;
}

std::string TempPath(const char* name) { return std::string(MELODAR_BINARY_DIR) + "/" + name; }

// sox's RMS amplitude (0..1) of a window, to check our reading against an independent tool.
double SoxRms(const std::string& path, double from_s, double len_s) {
  const std::string cmd = "sox '" + path + "' -n trim " + std::to_string(from_s) + " " + std::to_string(len_s) +
                          " stat 2>&1 | grep 'RMS     amplitude'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[256] = {};
  double v = -1;
  if (std::fgets(line, sizeof line, p)) std::sscanf(line, "RMS amplitude: %lf", &v);
  pclose(p);
  return v;
}

TEST(SynthWav, ResetProgramAndChordSoundWhileHeldAndFallSilentAfter) {
  std::vector<uint8_t> buf;
  StreamBufferWriter w(buf);
  const uint8_t gm_on[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  w.Long(0, gm_on);
  w.Short(0, PackShort(0xC0, 16));  // drawbar organ: it sustains without decay
  w.Tempo(0, 1000000);             // 60 bpm: a quarter is one second
  for (uint8_t key : {60, 64, 67}) w.Short(96, PackShort(0x90, key, 110));
  w.Short(96, PackShort(0x80, 60, 0));
  w.Short(0, PackShort(0x80, 64, 0));
  w.Short(0, PackShort(0x80, 67, 0));
  // Notes start at 1 s, 2 s and 3 s and all end at 4 s.
  WavRenderOptions opt;
  opt.soundfont = kTimGm;
  opt.tail_ms = 3000;
  const std::string path = TempPath("synth_chord.wav");
  const auto r = RenderStreamToWav({buf}, path, opt);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames, 7u * 44100);
  const Wav wav = ReadWav(path);
  ASSERT_EQ(wav.rate, 44100);
  EXPECT_LT(wav.Rms(0.0, 0.95), 1.0);      // before the first note
  EXPECT_GT(wav.Rms(1.05, 1.9), 200.0);    // one note
  EXPECT_GT(wav.Rms(3.05, 3.9), 1.3 * wav.Rms(1.05, 1.9));  // three notes are louder than one
  EXPECT_LT(wav.Rms(5.5, 7.0), 5.0);       // released and decayed
  // sox agrees on which windows sound.
  EXPECT_GT(SoxRms(path, 1.05, 0.85), 0.005);
  EXPECT_LT(SoxRms(path, 5.5, 1.5), 0.0005);
}

TEST(SynthWav, MalformedBufferOrMissingSoundFontIsAClearFailure) {
  WavRenderOptions opt;
  opt.soundfont = kTimGm;
  const uint8_t bad[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x80};
  auto r = RenderStreamToWav({bad}, TempPath("synth_bad.wav"), opt);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  opt.soundfont = "/nonexistent/none.sf2";
  r = RenderStreamToWav({}, TempPath("synth_none.wav"), opt);
  EXPECT_FALSE(r.ok);
  opt.soundfont = kTimGm;
  r = RenderStreamToWav({}, "/nonexistent-dir/x.wav", opt);
  EXPECT_FALSE(r.ok);
}

TEST(FluidSynthBackend, OpensWithTheNamedSoundFontAndReportsAMissingOne) {
  std::vector<std::string> reports;
  FluidSynthOptions good;
  good.soundfont = kTimGm;
  good.audio = false;
  FluidSynthBackend synth(good);
  auto port = synth.OpenOutput(0);
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->Short(PackShort(0x90, 60, 100)));
  const uint8_t junk[] = {0xF0, 0x43, 0xF7, 0x90, 0x3C};
  EXPECT_TRUE(port->Long(junk));
  EXPECT_FALSE(synth.OpenOutput(1));

  FluidSynthOptions missing;
  missing.soundfont = "/nonexistent/none.sf2";
  missing.report = [&](std::string_view t) { reports.emplace_back(t); };
  FluidSynthBackend none(missing);
  EXPECT_EQ(none.OutputNames().size(), 1u);
  EXPECT_FALSE(none.OpenOutput(0));
  EXPECT_FALSE(none.OpenOutput(0));
  EXPECT_EQ(reports.size(), 1u);
}

// With or without a sound card the live synthesizer keeps rendering: a long run of notes
// neither overflows its event queue nor runs out of voices, and every voice ends after its
// note-off. (Without a driver nothing drained the queue: every note after it filled was lost.)
std::vector<std::string> g_synth_warnings;
void CaptureWarning(int, const char* message, void*) { g_synth_warnings.emplace_back(message); }

TEST(FluidSynthEngine, ManyNotesPlayLiveWithoutDroppingAny) {
  std::string error;
  auto engine = FluidSynthEngine::Create(kTimGm, 44100, &error);
  ASSERT_TRUE(engine) << error;
  engine->StartAudio();
  g_synth_warnings.clear();
  fluid_set_log_function(FLUID_WARN, CaptureWarning, nullptr);
  // 300 short chords of four notes on four channels, 50 a second like quick music: four
  // times more notes than there are voices, were the voices never to end.
  for (int i = 0; i < 300; ++i) {
    for (int ch = 0; ch < 4; ++ch) engine->Short(PackShort(uint8_t(0x90 | ch), uint8_t(48 + (i + ch * 5) % 36), 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int ch = 0; ch < 4; ++ch) engine->Short(PackShort(uint8_t(0x80 | ch), uint8_t(48 + (i + ch * 5) % 36), 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int active = -1;
  for (int t = 0; t < 300 && active != 0; ++t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    active = fluid_synth_get_active_voice_count(engine->synth());
  }
  fluid_set_log_function(FLUID_WARN, fluid_default_log_function, nullptr);
  EXPECT_EQ(active, 0);
  EXPECT_TRUE(g_synth_warnings.empty()) << g_synth_warnings.size() << " warnings, first: " << g_synth_warnings[0];
}

}  // namespace
}  // namespace melodar::platform
