/*
 * Turns a stream into audio by alternating between rendering and sending events. WalkStream
 * supplies each event's time, render_to brings the audio up to that frame, and only then does the
 * synthesizer get the event. The header is written twice, since the frame count is known only at
 * the end. Nothing is committed unless parsing, rendering and writing have all succeeded.
 */
#include "platform/midi/wav_render.h"

#include <memory>

#include "platform/files/atomic_output.h"
#include "platform/midi/fluid_synth_engine.h"
#include "platform/midi/stream_walk.h"

namespace melodar::platform {

namespace {
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint64_t frames) {
  const uint64_t data = frames * 4;
  // A frame is 4 bytes, two 16-bit samples. The size is capped so that adding 36 for the RIFF
  // length cannot wrap around 32 bits.
  const uint32_t data32 = data > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data);
  std::vector<uint8_t> h;
  for (char c : std::string_view("RIFF")) h.push_back(static_cast<uint8_t>(c));
  PutLe(h, 36 + data32, 4);
  for (char c : std::string_view("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);         // PCM
  PutLe(h, 2, 2);         // stereo
  PutLe(h, rate, 4);
  PutLe(h, rate * 4, 4);  // bytes per second
  PutLe(h, 4, 2);         // block align
  PutLe(h, 16, 2);        // bits
  for (char c : std::string_view("data")) h.push_back(static_cast<uint8_t>(c));
  PutLe(h, data32, 4);
  return h;
}
}  // namespace

WavRenderResult RenderStreamToWav(const std::vector<std::span<const uint8_t>>& buffers, const std::string& path,
                                  const WavRenderOptions& options) {
  WavRenderResult result;
  if (options.sample_rate < 8000 || options.sample_rate > 192000) {
    result.error = "sample rate out of range";
    return result;
  }
  const auto soundfont = FindSoundFont(options.soundfont);
  if (!soundfont) {
    result.error = "no SoundFont found";
    return result;
  }
  auto engine = FluidSynthEngine::Create(*soundfont, options.sample_rate, &result.error);
  if (!engine) return result;
  // The file appears whole at the end, or the old one stays: a failed or killed render
  // never leaves a cut WAV in its place.
  AtomicOutput file;
  if (!file.Open(path)) {
    result.error = file.error();
    return result;
  }
  // Holds the place of the final header, which has the same length and overwrites it at offset 0.
  bool io_ok = file.Write(WavHeader(static_cast<uint32_t>(options.sample_rate), 0));

  const auto rate = static_cast<uint64_t>(options.sample_rate);
  std::vector<int16_t> block(2 * 1024);
  uint64_t written = 0;
  // Renders up to the given absolute frame in blocks of at most 1024 and does nothing if that
  // frame is already written. After a failure it stays idle, while the walk still runs through the
  // remaining events.
  auto render_to = [&](uint64_t frame) {
    while (written < frame && io_ok) {
      const int n = static_cast<int>(std::min<uint64_t>(frame - written, 1024));
      io_ok = engine->Render(block.data(), n) && file.Write(block.data(), static_cast<size_t>(n) * 4);
      written += static_cast<uint64_t>(n);
    }
  };
  // A hard cap keeps a stream with absurd deltas from filling the disk: 6 hours.
  const uint64_t max_frames = rate * 6 * 3600;
  const bool parsed = WalkStream(buffers, options.us_per_quarter, options.division, [&](const TimedStreamEvent& e) {
    // An event at 500000 us and a rate of 44100 falls on frame 22050. Counting from the stream's
    // start keeps rounding from adding up.
    const uint64_t frame = std::min<uint64_t>(static_cast<uint64_t>(e.time_us) * rate / 1000000, max_frames);
    render_to(frame);
    switch (EventTypeByte(e.record.word)) {
      case static_cast<uint8_t>(StreamEventType::kShort): engine->Short(e.record.word & kEventParamMask); break;
      case static_cast<uint8_t>(StreamEventType::kLong): engine->Long(e.data); break;
      // Tempo events need no action here, as WalkStream has already worked them into the times.
      default: break;
    }
  });
  if (!parsed) {
    result.error = "a stream buffer is malformed";
    return result;
  }
  // The default tail of 2000 ms adds 88200 frames at 44100, within the same cap.
  render_to(std::min(written + rate * options.tail_ms / 1000, max_frames));
  const auto final_header = WavHeader(static_cast<uint32_t>(options.sample_rate), written);
  io_ok = io_ok && file.WriteAt(0, final_header.data(), final_header.size()) && file.Commit();
  if (!io_ok) {
    // If the file reports no failure of its own, the synthesizer is what stopped the render.
    result.error = file.failed() ? file.error() : "the synthesizer failed while rendering " + path;
    return result;
  }
  result.ok = true;
  result.frames = written;
  return result;
}

}  // namespace melodar::platform
