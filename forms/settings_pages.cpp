/*
 * Converts between the values stored in a song header and what the settings controls show, and
 * computes the scroll bar geometry those controls share. Reads fall back to a default choice or
 * tune when the stored value is unknown, while writes go through HeaderField and report failure
 * instead of leaving the image. A bar is laid out once, then HitScrollBar or SetThumbPermille
 * moves its thumb, with positions passed to the tune functions in thousandths.
 */
#include "forms/settings_pages.h"

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/song_header.h"

namespace melodar::forms {
namespace {

// The order must match kSoundModuleItems and the indexes SoundModuleIndexForCode returns.
constexpr uint8_t kCodeOfIndex[] = {doc::SOUND_MODULE_GM, doc::SOUND_MODULE_GS, doc::SOUND_MODULE_XG,
                                    doc::SOUND_MODULE_OTHER};
constexpr uint32_t kChannels = 16;

// A song-header field of `size` bytes, or nothing when it lies outside the image.
uint8_t* HeaderField(doc::Document& doc, uint32_t offset, uint32_t size) {
  // Added in 64 bits, so a large base cannot wrap round and pass the size check.
  const uint64_t at = uint64_t{doc::SongHeader(doc).base()} + offset;
  if (at + size > doc.Image().size()) return nullptr;
  return doc.Image().data() + at;
}

}  // namespace

int SoundModuleIndexForCode(uint8_t code) {
  switch (code) {
    case doc::SOUND_MODULE_GM: return 0;
    case doc::SOUND_MODULE_XG: return 2;
    case doc::SOUND_MODULE_OTHER: return 3;
    case doc::SOUND_MODULE_GS:
    case doc::SOUND_MODULE_ROLAND16_1:
    case doc::SOUND_MODULE_ROLAND16_2: return 1;
    default: return 3;  // a code no document holds: no module-specific set-up is assumed
  }
}

uint8_t SoundModuleCodeForIndex(int index) {
  return kCodeOfIndex[std::clamp(index, 0, static_cast<int>(std::size(kCodeOfIndex)) - 1)];
}

bool WriteSoundModule(doc::Document& doc, int index) {
  uint8_t* codes = HeaderField(doc, doc::sh::kSoundModule, kChannels);
  if (!codes) return false;
  std::fill(codes, codes + kChannels, SoundModuleCodeForIndex(index));
  return true;
}

int SoundModulePageSelection(const doc::Document& doc) {
  return SoundModuleIndexForCode(doc::SongHeader(doc).SoundModule());
}

ScrollBarLayout LayoutScrollBar(const ScrollBarAxis& axis) {
  ScrollBarLayout bar;
  const int t = axis.thickness;
  // Buttons and track share the space inside a one-pixel frame. Start 0, length 100 and thickness
  // 16 give a track at 15 of length 70 and a thumb of 13; an odd thumb has a true centre pixel.
  bar.track_start = axis.start + t - 1;
  bar.track_length = std::max(0, axis.length - 2 * t + 2);
  const int l = std::max(1, t - 2);
  bar.thumb_length = l % 2 ? l : l - 1;
  bar.thumb_offset = 0;
  return bar;
}

void SetThumbPermille(ScrollBarLayout& bar, int permille) {
  permille = std::clamp(permille, 0, 1000);
  bar.thumb_offset = std::max(0, bar.track_length - bar.thumb_length) * permille / 1000;
}

ScrollHit HitScrollBar(ScrollBarLayout& bar, const ScrollBarAxis& axis, int along, bool across) {
  const int t = axis.thickness;
  // The outer frame is the bar's first pixel on each side; the buttons and track lie inside it.
  if (!across || along <= axis.start || along >= axis.start + axis.length - 1) return {};
  if (along < axis.start + t - 1) return {ScrollPart::kBack, 0};
  if (along >= axis.start + axis.length - t + 1) return {ScrollPart::kForward, 0};
  const int half = bar.thumb_length / 2;
  const int d = along - bar.track_start;
  // Within half a thumb of either end the thumb rests against that end; elsewhere it centres on
  // the point. With a track of 70 and a thumb of 13, d = 35 puts the thumb at 29 and gives 29 *
  // 1000 / 58 = 500.
  if (d < 0 || d <= half) {
    bar.thumb_offset = 0;
    return {ScrollPart::kTrack, 0};
  }
  if (d >= bar.track_length - half) {
    SetThumbPermille(bar, 1000);
    return {ScrollPart::kTrack, 1000};
  }
  bar.thumb_offset = d - half;
  const int span = std::max(1, bar.track_length - bar.thumb_length + 1);
  return {ScrollPart::kTrack, (d - half) * 1000 / span};
}

uint16_t MasterTunePageValue(const doc::Document& doc) {
  const uint16_t hz = doc::SongHeader(doc).MasterTune();
  return hz >= kMasterTuneMin && hz <= kMasterTuneMax ? hz : kMasterTuneDefault;
}

int MasterTunePermille(uint16_t hz) {
  hz = std::clamp(hz, kMasterTuneMin, kMasterTuneMax);
  return (hz - kMasterTuneMin) * 1000 / (kMasterTuneMax - kMasterTuneMin);
}

uint16_t MasterTuneFromPermille(int permille) {
  permille = std::clamp(permille, 0, 1000);
  // 20 is the width of the range in Hz, and 500 rounds to the nearest step: 525 gives 441, 524
  // gives 440. Values from MasterTunePermille come back unchanged.
  return static_cast<uint16_t>(kMasterTuneMin + (20 * permille + 500) / 1000);
}

uint16_t StepMasterTune(uint16_t hz, ScrollPart part) {
  if (part == ScrollPart::kBack && hz > kMasterTuneMin) return static_cast<uint16_t>(hz - 1);
  if (part == ScrollPart::kForward && hz < kMasterTuneMax) return static_cast<uint16_t>(hz + 1);
  return hz;
}

bool WriteMasterTune(doc::Document& doc, uint16_t hz) {
  uint8_t* field = HeaderField(doc, doc::sh::kMasterTune, 2);
  if (!field) return false;
  // Stored low byte first.
  field[0] = static_cast<uint8_t>(hz);
  field[1] = static_cast<uint8_t>(hz >> 8);
  return true;
}

}  // namespace melodar::forms
