/*
 * Gathers what an export needs to know about a score into one ExportSettings value. Reset puts in
 * defaults, then ReadSongHeader, ReadHeaderBlocks and ReadTitle replace them with the document's
 * own values. Reset has to come first because it overwrites the whole object; the three readers
 * set separate fields, so their order among themselves is free. Defaults for header blocks come
 * from the same AddDocDefaultBlocks that fills a new section, which keeps both sides in step.
 */
#include "vexil/export_settings.h"

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "vexil/default_header_blocks.h"
#include "vexil/new_score.h"
#include "vexil/prop_bag.h"

namespace vexil {

using namespace melodar::doc;

namespace {

// Decodes little-endian values, the reverse of U32Array. Bytes after the last whole group of four
// are dropped, so 10 bytes give 2 values, and empty input gives an empty table.
std::vector<std::uint32_t> U32Table(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint32_t> v(bytes.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
  return v;
}

// The document's block when it has one, else the library's default.
std::vector<std::uint8_t> BlockOr(const Document& doc, const PropBag& defaults, std::uint32_t id) {
  // A block of size 0 counts as absent. Any other size is taken as it is, so a table read this way
  // can be shorter or longer than the default one, and code that indexes it must check its length.
  if (auto b = FindHeaderBlock(doc, id); b && b->size > 0) {
    auto bytes = doc.Image().subspan(b->data, b->size);
    return {bytes.begin(), bytes.end()};
  }
  if (const PropItem* item = defaults.Find(id)) return item->data;
  return {};
}

// AddDocDefaultBlocks needs print settings to build its bag, but nothing here reads them back.
PropBag DefaultBlocks() {
  PropBag bag;
  AddDocDefaultBlocks(bag, DefaultPrintSettings());
  return bag;
}

}  // namespace

void ExportSettings::Reset() {
  *this = ExportSettings();
  // Index 9 is channel 10, the percussion channel in General MIDI.
  channels[9].program = 127;
  // A plain ramp, 60, 65, 70 and so on, not the HB_TEMPO_TERMS block in the default bag.
  // ReadHeaderBlocks leaves it standing when the document has no such block of the right size.
  for (std::size_t i = 0; i < tempo_terms.size(); ++i) tempo_terms[i] = static_cast<std::uint8_t>(60 + 5 * i);
  // The default percussion map is the one a new score gets.
  std::vector<std::uint8_t> blank(kSkeletonSize);
  EntryClefs clefs{};
  // Builds a whole blank score in memory just to copy the map out of its song header; the buffer
  // must be kSkeletonSize bytes long beforehand.
  InitNewDocument(blank, clefs);
  std::copy_n(blank.begin() + kLibrarySongHeaderOffset + sh::kPercussionKeyMap, percussion_map.size(),
              percussion_map.begin());
  const PropBag defaults = DefaultBlocks();
  auto bytes = [&](std::uint32_t id) -> std::vector<std::uint8_t> {
    const PropItem* item = defaults.Find(id);
    return item ? item->data : std::vector<std::uint8_t>{};
  };
  if (auto v = bytes(HB_BASE_VELOCITY); !v.empty()) base_velocity = v[0];
  dyn_velocity = bytes(HB_DYN_VELOCITY);
  dyn_scale1 = U32Table(bytes(HB_DYN_SCALE_1));
  dyn_scale2 = U32Table(bytes(HB_DYN_SCALE_2));
  artic_gate = U32Table(bytes(HB_ARTIC_GATE));
  mark_tempo = U32Table(bytes(HB_MARK_TEMPO));
  drum_maps.fill(kDefaultDrumMap);
  for (auto& tables : fret_tables)
    for (int s = 0; s < 3; ++s) tables[s] = DefaultFretTable(4 + s);
  title.clear();
}

// Channels count from 1 in the SongHeader calls but from 0 in the array and in the sound-module
// bytes, hence the c - 1. Expression is not set here; ReadHeaderBlocks supplies it.
void ExportSettings::ReadSongHeader(const Document& doc) {
  const SongHeader h(doc);
  numerator = h.TimeNumerator();
  denominator = h.TimeDenominator();
  tempo = h.Tempo();
  master_tune = h.MasterTune();
  master_volume = h.MasterVolume();
  key_shift = h.Byte(sh::kKeyShift);
  // The mask keeps the low three bits, so the type stays within 0 to 7: a stored 9 becomes 1.
  reverb_type = h.ReverbType() & 7;
  chorus_type = h.ChorusType() & 7;
  for (int c = 1; c <= 16; ++c) {
    ExportChannel& ch = channels[c - 1];
    ch.gate = h.Gate(c);
    ch.flags = h.Setup(c, kSetupFlags);
    ch.program = h.Setup(c, kSetupProgram);
    ch.bank_msb = h.Setup(c, kSetupBankMsb);
    ch.bank_lsb = h.Setup(c, kSetupBankLsb);
    ch.volume = h.Setup(c, kSetupVolume);
    ch.pan = h.Setup(c, kSetupPan);
    ch.reverb_send = h.Setup(c, kSetupReverb);
    ch.chorus_send = h.Setup(c, kSetupChorus);
    ch.transpose_code = h.TransposeCode(c);
    ch.sound_module = h.Byte(sh::kSoundModule + static_cast<std::uint32_t>(c - 1));
  }
  for (std::uint32_t i = 0; i < percussion_map.size(); ++i) percussion_map[i] = h.Byte(sh::kPercussionKeyMap + i);
}

void ExportSettings::ReadHeaderBlocks(const Document& doc) {
  const PropBag defaults = DefaultBlocks();
  // One byte serves all channels, 100 when the document has no block.
  if (auto v = BlockOr(doc, defaults, HB_EXPRESSION); !v.empty())
    for (ExportChannel& ch : channels) ch.expression = v[0];
  if (auto v = BlockOr(doc, defaults, HB_BASE_VELOCITY); !v.empty()) base_velocity = v[0];
  // The exact size is required because the loop reads one byte for every element of tempo_terms.
  if (auto b = FindHeaderBlockOfSize(doc, HB_TEMPO_TERMS, static_cast<std::uint32_t>(tempo_terms.size())))
    for (std::uint32_t i = 0; i < tempo_terms.size(); ++i) tempo_terms[i] = doc.U8(uint64_t{b->data} + i);
  dyn_velocity = BlockOr(doc, defaults, HB_DYN_VELOCITY);
  dyn_scale1 = U32Table(BlockOr(doc, defaults, HB_DYN_SCALE_1));
  dyn_scale2 = U32Table(BlockOr(doc, defaults, HB_DYN_SCALE_2));
  artic_gate = U32Table(BlockOr(doc, defaults, HB_ARTIC_GATE));
  mark_tempo = U32Table(BlockOr(doc, defaults, HB_MARK_TEMPO));
  for (int part = 1; part <= 16; ++part) {
    drum_maps[part - 1] = GetDrumMap(doc, part);
    for (int s = 0; s < 3; ++s) fret_tables[part - 1][s] = GetFretTable(doc, 4 + s, part);
  }
}

void ExportSettings::ReadTitle(const Document& doc) {
  title.clear();
  // The title ends at the first zero byte or after kTitleSize bytes, so a field filled to the end
  // needs no terminator. The bytes are kept undecoded.
  for (std::uint32_t i = 0; i < kTitleSize; ++i) {
    const std::uint8_t b = doc.U8(kTitleOffset + i);
    if (b == 0) break;
    title.push_back(b);
  }
}

const FretTable& ExportSettings::FretTableFor(int part, std::uint16_t type) const {
  const int kind = type & kTypeKindMask;
  // Index 0 is the 4-string table, 1 the 5-string and 2 the 6-string, as Reset and
  // ReadHeaderBlocks fill them. Any kind other than 0x3005 and 0x3006 gets the 4-string table, and
  // a part outside 1 to 16 uses the nearest one: part 0 reads entry 0, part 20 entry 15.
  const int index = kind == 0x3005 ? 1 : kind == 0x3006 ? 2 : 0;
  return fret_tables[static_cast<std::size_t>(std::clamp(part, 1, 16) - 1)][static_cast<std::size_t>(index)];
}

}  // namespace vexil
