// The values of the settings window's pages: the sound-module choice, the two-arrow scroll bar
// geometry the pages share, and the master-tune page. Drawing and device timing stay with the
// form; these compute what the controls show and what applying writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/doc/document.h"

namespace melodar::forms {

// Sound-module page: item index <-> SoundModuleCode.
inline constexpr std::array<std::string_view, 4> kSoundModuleItems = {"  ＧＭ音源  ", "  ＧＳ音源  ",
                                                                      "  ＸＧ音源  ", "その他の音源"};
int SoundModuleIndexForCode(uint8_t code);
uint8_t SoundModuleCodeForIndex(int index);
// Writes the code of the index into all 16 SoundModuleCode bytes, in place (no undo record,
// the modified flag untouched). False when the song header lies outside the image.
bool WriteSoundModule(doc::Document& doc, int index);
// The page's selection at init: from the byte of channel 1.
int SoundModulePageSelection(const doc::Document& doc);

// A PageScrollBar along one axis: the group's start and length along the bar and its thickness.
struct ScrollBarAxis {
  int start = 0;
  int length = 0;
  int thickness = 0;
};
struct ScrollBarLayout {
  int track_start = 0;
  int track_length = 0;
  int thumb_length = 0;  // the largest odd number not above thickness - 2
  int thumb_offset = 0;  // from the track start
};
ScrollBarLayout LayoutScrollBar(const ScrollBarAxis& axis);
void SetThumbPermille(ScrollBarLayout& bar, int permille);  // clamped to 0-1000

enum class ScrollPart { kNone, kTrack, kBack, kForward };
struct ScrollHit {
  ScrollPart part = ScrollPart::kNone;
  int permille = 0;  // kTrack only
};
// A press or drag at this coordinate along the bar. `across` tells whether the point lies within
// the bar's thickness at all (the outer frame and beyond give nothing). The thumb follows a track
// hit.
ScrollHit HitScrollBar(ScrollBarLayout& bar, const ScrollBarAxis& axis, int along, bool across);

// Master-tune page.
inline constexpr uint16_t kMasterTuneMin = 430, kMasterTuneMax = 450, kMasterTuneDefault = 440;
uint16_t MasterTunePageValue(const doc::Document& doc);  // the stored tune, 440 when out of range
int MasterTunePermille(uint16_t hz);
uint16_t MasterTuneFromPermille(int permille);
// An arrow step, kept inside 430-450.
uint16_t StepMasterTune(uint16_t hz, ScrollPart part);
bool WriteMasterTune(doc::Document& doc, uint16_t hz);  // in place, no undo record

}  // namespace melodar::forms
