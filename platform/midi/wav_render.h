#pragma once
// Renders stream buffers through the built-in synthesizer into a 16-bit stereo WAV file, as
// fast as the synthesizer computes, on the stream's own tick -> time schedule.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace melodar::platform {

struct WavRenderOptions {
  std::string soundfont;           // empty: the Debian SoundFonts
  int sample_rate = 44100;
  uint32_t us_per_quarter = 500000;
  uint32_t division = 96;
  uint32_t tail_ms = 2000;         // rendered after the last event, for releases and reverb
};

struct WavRenderResult {
  bool ok = false;
  std::string error;
  uint64_t frames = 0;
};

WavRenderResult RenderStreamToWav(const std::vector<std::span<const uint8_t>>& buffers, const std::string& path,
                                  const WavRenderOptions& options);

}  // namespace melodar::platform
