#include "vexil/smf/doc_skeleton.h"

#include <algorithm>
#include <cstring>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "core/doc/header_blocks.h"
#include "core/doc/song_header.h"

namespace vexil {

namespace {

using namespace melodar::doc;

constexpr uint32_t kSh = kLibrarySongHeaderOffset;

struct MapEntry {
  uint8_t row, pitch, key;
};
constexpr MapEntry kDefaultKeyMap[] = {
    {0, 45, 36}, {0, 47, 41}, {0, 48, 43}, {0, 50, 45}, {0, 52, 38}, {0, 53, 47}, {0, 55, 50}, {0, 64, 66},
    {0, 65, 65}, {0, 69, 64}, {0, 71, 63}, {0, 72, 62}, {0, 76, 61}, {0, 77, 60}, {1, 41, 44}, {1, 52, 37},
    {1, 55, 39}, {1, 57, 56}, {1, 59, 42}, {1, 60, 51}, {1, 64, 33}, {1, 65, 82}, {1, 69, 68}, {1, 71, 67},
    {1, 72, 76}, {1, 74, 54}, {1, 76, 70}, {1, 79, 80}, {2, 59, 46}, {2, 64, 34}, {2, 79, 81}, {3, 62, 49}};
// What a drum-mode import changes in the default map.
constexpr MapEntry kDrumModeChanges[] = {{0, 43, 35}, {0, 51, 40}, {0, 57, 50}, {0, 55, 48}, {1, 62, 59},
                                         {1, 63, 53}, {3, 64, 57}, {3, 65, 55}, {3, 67, 52}};

constexpr uint8_t kDefaultInstrumentTypes[16] = {0, 0, 6, 6, 7, 0, 0, 0, 0, 8, 255, 255, 255, 255, 255, 255};
constexpr uint8_t kDefaultChannelSetup[8] = {0xFE, 0, 0, 0, 100, 64, 40, 0};

// One staff row of a template: the entry (row of the template) and its section type and clef.
struct TemplateStaff {
  uint8_t entry;
  uint16_t type;
  uint8_t clef;
};
struct TemplateSpace {
  uint8_t entry;
  uint8_t height;
};
struct StaffTemplate {
  uint8_t instrument;  // first InstrumentType it serves
  uint8_t last;        // last one
  std::array<TemplateStaff, 3> staves;
  std::array<TemplateSpace, 3> spaces;
};
constexpr uint16_t kNone = 0;
constexpr StaffTemplate kTemplates[] = {
    {7, 7, {{{4, 0x2105, 0}, {8, 0x2305, 6}, {0, kNone, 0}}}, {{{7, 50}, {11, 60}, {0, 0}}}},
    {8, 8, {{{4, 0x2015, 6}, {0, kNone, 0}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {9, 9, {{{4, 0x2105, 0}, {8, 0x2205, 3}, {12, 0x2305, 6}}}, {{{7, 50}, {11, 50}, {15, 60}}}},
    {10, 10, {{{4, 0x2015, 6}, {8, 0x2015, 6}, {0, kNone, 0}}}, {{{7, 50}, {11, 60}, {0, 0}}}},
    {11, 11, {{{4, 0x2011, 6}, {0, kNone, 0}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {12, 12, {{{4, 0x3004, 0}, {0, kNone, 0}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {13, 13, {{{4, 0x3005, 0}, {0, kNone, 0}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {14, 14, {{{4, 0x3006, 0}, {0, kNone, 0}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {90, 90, {{{4, 0x2015, 6}, {5, 0x2815, 6}, {0, kNone, 0}}}, {{{7, 60}, {0, 0}, {0, 0}}}},
    {91, 91, {{{4, 0x2015, 6}, {5, 0x2815, 6}, {8, 0x2005, 6}}}, {{{7, 50}, {11, 60}, {0, 0}}}},
};
constexpr uint8_t kLyricEntry = 20;
constexpr uint8_t kStaffGap = 50;
constexpr uint8_t kLyricHeight = 30;

StaffTemplate TemplateFor(uint8_t instrument, int channel) {
  if (instrument <= 6)
    return {instrument, instrument, {{{4, SEC_STAFF_FIVE_LINE, instrument}, {}, {}}}, {{{7, 60}, {}, {}}}};
  for (const StaffTemplate& t : kTemplates)
    if (instrument >= t.instrument && instrument <= t.last) return t;
  return channel == 10 ? kTemplates[1] : TemplateFor(0, channel);
}

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void PutBlock(std::vector<uint8_t>& v, uint32_t id, std::span<const uint8_t> data) {
  PutU32(v, id);
  PutU32(v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
}
void PutFont(std::vector<uint8_t>& v, uint32_t id, const FontRecord& f) {
  std::array<uint8_t, kFontRecordSize> b{};
  StoreU32(b, 0, static_cast<uint32_t>(f.height));
  b[4] = f.bold;
  b[5] = f.italic;
  b[6] = f.underline;
  b[7] = f.strike_out;
  std::copy(f.face.begin(), f.face.end(), b.begin() + 8);
  PutBlock(v, id, b);
}
template <size_t N>
void PutU32Table(std::vector<uint8_t>& v, uint32_t id, const std::array<uint32_t, N>& values) {
  std::array<uint8_t, 4 * N> b{};
  for (size_t i = 0; i < N; ++i) StoreU32(b, 4 * i, values[i]);
  PutBlock(v, id, b);
}

// Sixty meter records: measure length, then the beat-group boundaries.
std::array<uint8_t, kMeterTableSize> MeterTable() {
  std::array<uint8_t, kMeterTableSize> t{};
  size_t rec = 0;
  for (int den : {2, 4, 8, 16}) {
    const int beat = 128 / den;
    for (int num = 1; num <= 2 * den; ++num, ++rec) {
      std::array<uint16_t, 9> r{};
      int n = 0;
      auto groups = [&](std::initializer_list<int> beats) {
        r[n++] = 0;
        int at = 0;
        for (int b : beats) r[n++] = static_cast<uint16_t>((at += b) * beat);
      };
      if (num <= 4) {
        r[n++] = 0;
        for (int i = 1; i <= num; ++i) r[n++] = static_cast<uint16_t>(i * beat);
      } else if (num <= 7) {
        groups({3, num - 3});
      } else if (num == 8) {
        groups({3, 3, 2});
      } else if (num == 9) {
        groups({3, 3, 3});
      } else if (num == 12) {
        groups({3, 3, 3, 3});
      } else {
        r[n++] = 0;
        r[n++] = static_cast<uint16_t>(beat);
      }
      const uint16_t length = r[n - 1];
      StoreU16(t, rec * kMeterRecordSize, length);
      for (int i = 0; i < n && i < 8; ++i) StoreU16(t, rec * kMeterRecordSize + 2 + 2 * static_cast<size_t>(i), r[i]);
    }
  }
  return t;
}

}  // namespace

void InitNewDocument(std::span<uint8_t> doc) {
  if (doc.size() < kSkeletonSize) return;
  std::fill(doc.begin(), doc.begin() + kSkeletonSize, 0);
  std::memcpy(doc.data(), kDocMagic.data(), kMagicSize);
  auto h = doc.subspan(kSh, kSongHeaderSize);
  h[sh::kKeyKind] = 1;
  h[sh::kTimeNumerator] = 4;
  h[sh::kTimeDenominator] = 4;
  h[sh::kTempo] = 120;
  h[sh::kTempoBeat] = 31;
  StoreU16(h, sh::kMeasureCount, 20);
  h[0x0A] = 32;
  h[0x0D] = 2;
  StoreU16(h, sh::kMasterTune, 440);
  h[sh::kMasterVolume] = 75;
  h[sh::kKeyShift] = 64;
  h[0x14] = 64;
  h[sh::kReverbType] = 4;
  h[sh::kChorusType] = 2;
  for (int ch = 0; ch < 16; ++ch) {
    const size_t st = sh::kChannelStaffSetup + 8 * static_cast<size_t>(ch);
    h[st] = kDefaultInstrumentTypes[ch];
    StoreU16(h, st + 2, 6400);
    for (int k = 0; k < 4; ++k) h[st + 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(4 * ch + 3 + k);
    std::memcpy(&h[sh::kChannelSetup + 8 * static_cast<size_t>(ch)], kDefaultChannelSetup, 8);
  }
  for (const MapEntry& m : kDefaultKeyMap) h[sh::kPercussionKeyMap + 128u * m.row + m.pitch] = m.key;
  BuildDocDirectory(doc);
}

void InstallDrumModeKeyMap(std::span<uint8_t> doc) {
  if (doc.size() < kSkeletonSize) return;
  for (const MapEntry& m : kDrumModeChanges) doc[kSh + sh::kPercussionKeyMap + 128u * m.row + m.pitch] = m.key;
}

void BuildDocDirectory(std::span<uint8_t> doc) {
  if (doc.size() < kSkeletonSize) return;
  auto set = [&](uint32_t index, uint16_t type, uint16_t height, uint16_t gap) {
    const Pos e = kDirOffset + kDirEntrySize * index;
    StoreU16(doc, e + kEntryTypeField, type);
    StoreU32(doc, e + kEntryOffsetField, 0);
    StoreU16(doc, e + kEntryHeightField, height);
    StoreU16(doc, e + kEntryGapField, gap);
  };
  static constexpr uint16_t kHead[4] = {SEC_SONG_HEADER, SEC_SYSEX_STREAM, SEC_TEMPO_STREAM, SEC_HEADER_BLOCKS};
  for (uint32_t i = 0; i < kHeadGroupEntries; ++i) set(i, i < 4 ? kHead[i] : SEC_EMPTY, 0, 0);
  for (int ch = 1; ch <= 16; ++ch) {
    const uint32_t base = kHeadGroupEntries * static_cast<uint32_t>(ch);
    for (uint32_t i = 0; i < kHeadGroupEntries; ++i) set(base + i, SEC_EMPTY, 0, 0);
    set(base, SEC_CHANNEL_EVENTS, 0, 0);
    set(base + kLyricEntry, SEC_LYRIC_LINE, kLyricHeight, kStaffGap);
    const StaffTemplate t = TemplateFor(doc[kSh + sh::kChannelStaffSetup + 8 * static_cast<size_t>(ch - 1)], ch);
    for (const TemplateStaff& s : t.staves)
      if (s.type != kNone) set(base + s.entry, s.type, 0, kStaffGap);
    for (const TemplateSpace& s : t.spaces)
      if (s.height != 0) set(base + s.entry, SEC_EMPTY, s.height, 0);
  }
  set(kEndEntryIndex, SEC_END, 0, 0);
}

uint8_t TemplateClef(std::span<const uint8_t> doc, int channel, int entry) {
  if (doc.size() < kSkeletonSize || channel < 1 || channel > 16) return 0;
  const StaffTemplate t = TemplateFor(doc[kSh + sh::kChannelStaffSetup + 8 * static_cast<size_t>(channel - 1)], channel);
  for (const TemplateStaff& s : t.staves)
    if (s.type != kNone && s.entry == entry) return s.clef;
  return 0;
}

void CopyTitle(std::span<uint8_t, 40> title, uint32_t length, const std::function<uint8_t(uint32_t)>& byte) {
  std::fill(title.begin(), title.end(), 0);
  uint32_t out = 0;
  for (uint32_t i = 0; i < length && out < title.size();) {
    const uint8_t b = byte(i);
    if (b == 0) break;
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead) {
      if (i + 1 >= length) break;
      const uint8_t trail = byte(i + 1);
      if (trail == 0 || out + 2 > title.size()) break;  // a character that does not fit is left out
      title[out++] = b;
      title[out++] = trail;
      i += 2;
    } else {
      title[out++] = b;
      ++i;
    }
  }
}

void ApplyScoreSettings(std::span<uint8_t> doc, const ScoreSettings& s) {
  if (doc.size() < kSkeletonSize) return;
  auto h = doc.subspan(kSh, kSongHeaderSize);
  if (s.key) {
    h[sh::kKeyKind] = s.key_kind;
    h[sh::kKeyCount] = s.key_count;
  }
  if (s.time) {
    h[sh::kTimeNumerator] = s.time_numerator;
    h[sh::kTimeDenominator] = s.time_denominator;
  }
  if (s.tempo) {
    h[sh::kTempoBeat] = s.tempo_beat;
    h[sh::kTempo] = s.tempo_bpm;
  }
  if (s.title)
    CopyTitle(std::span<uint8_t, 40>(doc.data() + kTitleOffset, 40), 40, [&](uint32_t i) { return s.title_text[i]; });
  if (s.measures) StoreU16(h, sh::kMeasureCount, s.measure_count);
  if (s.instruments) {
    for (int ch = 0; ch < 16; ++ch) h[sh::kChannelStaffSetup + 8 * static_cast<size_t>(ch)] = s.instrument_types[ch];
    BuildDocDirectory(doc);
  }
}

bool WriteImportHeaderBlocks(std::span<const uint8_t> doc, SectionOutput& out) {
  if (doc.size() < kSkeletonSize) return false;
  std::array<uint8_t, kPrintSettingsSize> print{};
  bool any = false;
  for (int ch = 0; ch < 16; ++ch) {
    print[ch] = doc[kSh + sh::kChannelSetup + 8 * static_cast<size_t>(ch)] & CHANNEL_HAS_NOTES;
    any = any || print[ch];
  }
  if (!any) return false;
  // Title 0, part numbers 1, page numbers 0, measure numbers 1, size index 3, 4 measures per
  // line, systems mode 0, 2 systems per page.
  print[17] = 1;
  print[19] = 1;
  print[20] = 3;
  StoreU32(print, 21, 4);
  StoreU32(print, 26, 2);

  std::vector<uint8_t> v;
  v.reserve(10000);
  PutFont(v, HB_LYRICS_FONT, DefaultLyricsFont());
  PutFont(v, HB_TITLE_FONT, DefaultTitleFont());
  PutFont(v, HB_CREDITS_FONT, DefaultCreditsFont());
  const std::array<uint8_t, kCreditTextSize> credit{};
  PutBlock(v, HB_LYRICIST, credit);
  PutBlock(v, HB_COMPOSER, credit);
  PutBlock(v, HB_ARRANGER, credit);
  PutBlock(v, HB_PRINT_SETTINGS, print);
  PutBlock(v, HB_EXPRESSION, std::array<uint8_t, 1>{100});
  PutBlock(v, HB_BASE_VELOCITY, std::array<uint8_t, 1>{64});
  PutBlock(v, HB_METER_TABLE, MeterTable());
  PutBlock(v, HB_BEAM_OPTIONS, std::array<uint8_t, 1>{0});
  PutBlock(v, HB_TUPLET_STYLE, std::array<uint8_t, 4>{});
  PutBlock(v, HB_TEMPO_TERMS,
           std::array<uint8_t, 18>{25, 30, 35, 40, 50, 67, 72, 77, 81, 92, 104, 118, 132, 139, 147, 157, 167, 177});
  PutU32Table(v, HB_ARTIC_GATE, std::array<uint32_t, 6>{12500, 9000, 7500, 6250, 5000, 3125});
  PutU32Table(v, HB_MARK_TEMPO, std::array<uint32_t, 1>{5000});
  PutBlock(v, HB_DYN_VELOCITY, std::array<uint8_t, 12>{24, 34, 43, 51, 58, 64, 70, 77, 85, 94, 104, 115});
  PutU32Table(v, HB_DYN_SCALE_1, std::array<uint32_t, 6>{1200, 1300, 1400, 1500, 1600, 1700});
  PutU32Table(v, HB_DYN_SCALE_2, std::array<uint32_t, 6>{1200, 1300, 1400, 1500, 1600, 1700});
  for (uint32_t part = 0; part < 16; ++part) {
    PutBlock(v, HB_DRUM_MAP + part, kDefaultDrumMap);
    for (int strings = 4; strings <= 6; ++strings) {
      const FretTable t = DefaultFretTable(strings);
      PutBlock(v, (strings == 4 ? HB_FRET_TABLE_4 : strings == 5 ? HB_FRET_TABLE_5 : HB_FRET_TABLE_6) + part,
               std::span<const uint8_t>(t.keys.data(), static_cast<size_t>(strings) * 32));
    }
  }
  PutU32(v, HB_END);
  PutU32(v, 0);
  out.Put(v);
  return !out.error();
}

}  // namespace vexil
