/*
 * Builds a blank score document directly in the caller's buffer. BuildNewScoreDocument first lays
 * down a skeleton of default song header and directory, applies the caller's overrides to it, then
 * reads the settings it needs back from the document bytes, so defaults and overrides take the
 * same path. Once those settings are accepted, it walks the directory in index order, recording
 * each section's offset and writing its content through one OutputWriter. The directory types must
 * be final before that walk, because they decide which rows receive staves, and the clefs array
 * runs parallel to them.
 */
#include "vexil/new_score.h"

#include <algorithm>

#include "core/doc/directory.h"
#include "core/doc/song_header.h"
#include "vexil/byte_io.h"
#include "vexil/default_header_blocks.h"
#include "vexil/output_writer.h"
#include "vexil/staff_marks.h"
#include "vexil/staff_templates.h"

namespace vexil {
namespace {

using namespace melodar::doc;

constexpr Pos kSh = kLibrarySongHeaderOffset;

// Song-header bytes of a new document; everything not listed is 0.
struct ShDefault {
  std::uint32_t offset;
  std::uint8_t value;
};
// Each entry sets one byte, so a two-byte value goes in low byte first: 440 becomes 0xB8 then
// 0x01. The measure count sets just its low byte to 20 and relies on the high byte having been
// zeroed.
constexpr ShDefault kSongHeaderBytes[] = {
    {sh::kKeyKind, 1}, {sh::kKeyCount, 0}, {sh::kTimeNumerator, 4}, {sh::kTimeDenominator, 4},
    {sh::kTempo, 120}, {sh::kTempoBeat, 31}, {sh::kMeasureCount, 20}, {0x00A, 32}, {0x00D, 2},
    {sh::kMasterTune, 440 & 0xFF}, {sh::kMasterTune + 1, 440 >> 8}, {sh::kMasterVolume, 75},
    {sh::kKeyShift, 64}, {0x014, 64}, {sh::kReverbType, 4}, {sh::kChorusType, 2},
};
// Channels 1 to 16 in order. The 255 entries leave channels 11 to 16 unused, so without an
// instrument override ten channels are in use.
constexpr std::uint8_t kDefaultTypes[16] = {0, 0, 6, 6, 7, 0, 0, 0, 0, 8, 255, 255, 255, 255, 255, 255};
constexpr std::uint16_t kDefaultGate = 6400;
constexpr std::uint8_t kDefaultChannelSetup[8] = {0xFE, 0, 0, 0, 100, 64, 40, 0};

// PercussionKeyMap: written pitch -> key per row.
struct KeyMapEntry {
  std::uint8_t row, pitch, key;
};
constexpr KeyMapEntry kDefaultKeyMap[] = {
    {0, 45, 36}, {0, 47, 41}, {0, 48, 43}, {0, 50, 45}, {0, 52, 38}, {0, 53, 47}, {0, 55, 50},
    {0, 64, 66}, {0, 65, 65}, {0, 69, 64}, {0, 71, 63}, {0, 72, 62}, {0, 76, 61}, {0, 77, 60},
    {1, 41, 44}, {1, 52, 37}, {1, 55, 39}, {1, 57, 56}, {1, 59, 42}, {1, 60, 51}, {1, 64, 33},
    {1, 65, 82}, {1, 69, 68}, {1, 71, 67}, {1, 72, 76}, {1, 74, 54}, {1, 76, 70}, {1, 79, 80},
    {2, 59, 46}, {2, 64, 34}, {2, 79, 81},
    {3, 62, 49},
};

constexpr std::uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of variable-length quantity

// Channels count from 1. The type is read from the document, so the answer reflects any override
// already applied.
std::uint8_t InstrumentType(std::span<const std::uint8_t> doc, int channel) {
  return doc[kSh + SongHeader::StaffSetup(channel)];
}

void SetEntry(std::span<std::uint8_t> doc, std::uint32_t index, std::uint16_t type, std::int16_t height,
              std::uint16_t gap) {
  const Pos e = EntryAtIndex(index);
  PutU16(doc, e + kEntryTypeField, type);
  PutU32(doc, e + kEntryOffsetField, 0);
  PutU16(doc, e + kEntryHeightField, static_cast<std::uint16_t>(height));
  PutU16(doc, e + kEntryGapField, gap);
}

// Splits the value into 7-bit groups, lowest first, then emits them in reverse with the top bit
// set on all but the last. 7680 (4/4, 20 measures) gives groups 0x00 and 0x3C, written as 0xBC
// 0x00. Zero still yields one byte. Bits above the 28th would be dropped, so the caller checks
// against kMaxDelta first.
bool PutDelta(OutputWriter& out, std::uint32_t v) {
  std::uint8_t b[4];
  int n = 0;
  do {
    b[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0 && n < 4);
  for (int k = n - 1; k >= 0; --k)
    if (!out.Put(static_cast<std::uint8_t>(b[k] | (k ? 0x80 : 0)))) return false;
  return true;
}

// One delta of the song's length, then end of track.
bool WriteEmptyTimedStream(OutputWriter& out, std::uint32_t song_ticks) {
  const std::uint8_t end[] = {0xFF, 0x2F, 0x00};
  return PutDelta(out, song_ticks) && out.PutBytes(end);
}

// Decides which staff rows get music. A row of another type or line count keeps its directory
// entry but receives a lone EV_END.
bool IsNewScoreStaff(std::uint16_t type) {
  const std::uint16_t lines = type & STAFF_LINES_MASK;
  if ((type & kTypeClassMask) == SEC_STAFF) return lines == 5 || lines == 1;
  if ((type & kTypeClassMask) == SEC_TAB_STAFF) return lines >= 4 && lines <= 6;
  return false;
}

struct SongSettings {
  std::uint8_t key_kind, key_count, numerator, denominator;
  std::uint16_t measures;
};

// Opening, measure count - 1 empty measures closed by a plain bar line, the last by a
// final one, then EV_END.
bool WriteNewStaffSection(OutputWriter& out, std::uint16_t type, std::uint8_t clef, const SongSettings& s) {
  const std::uint8_t connection =
      (type & 0xF00F) == 0x2005 ? static_cast<std::uint8_t>(StaffGroupPosition(type)) : 0;
  if (!WriteBarLine(out, 0x00, connection) || !WriteClef(out, clef) ||
      !WriteKeySignature(out, s.key_kind, s.key_count, clef, IsPercussionType(type)) ||
      !WriteTimeSignature(out, s.numerator, s.denominator))
    return false;
  // Rest lengths count 128 to a whole note, unlike the 384 ticks used for the timed streams. In
  // 3/8 each measure is three rests of 16.
  const int beat = 128 / s.denominator;
  for (std::uint32_t m = 1; m <= s.measures; ++m) {
    for (int b = 0; b < s.numerator; ++b)
      if (!WriteRest(out, beat)) return false;
    if (!WriteBarLine(out, m == s.measures ? 0x50 : 0x40, connection)) return false;
  }
  return out.Put(EV_END);
}

// Copies bytes until a zero; a lead byte goes with its trail, and a character that does
// not fit whole (or a lead byte before 0) ends the title. The rest is zero-filled.
void CopyTitle(std::span<std::uint8_t> field, std::span<const std::uint8_t> title) {
  std::fill(field.begin(), field.end(), 0);
  std::size_t i = 0;
  while (i < title.size() && i < field.size() && title[i] != 0) {
    const std::uint8_t b = title[i];
    // These are the Shift-JIS lead-byte ranges. Values between them, such as the half-width
    // katakana, are single bytes and are copied alone.
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead) {
      field[i] = b;
      ++i;
      continue;
    }
    // With a 40-byte field, a lead byte at index 39 has no room for its trail, so the title stops
    // there and that byte stays zero.
    if (i + 1 >= field.size() || i + 1 >= title.size() || title[i + 1] == 0) break;
    field[i] = b;
    field[i + 1] = title[i + 1];
    i += 2;
  }
}

}  // namespace

void InitNewDocument(std::span<std::uint8_t> doc, EntryClefs& clefs) {
  std::fill(doc.begin(), doc.begin() + kSkeletonSize, 0);
  std::copy(kDocMagic.begin(), kDocMagic.end(), doc.begin());
  for (const ShDefault& d : kSongHeaderBytes) doc[kSh + d.offset] = d.value;
  for (int ch = 1; ch <= 16; ++ch) {
    const Pos staff = kSh + SongHeader::StaffSetup(ch);
    doc[staff] = kDefaultTypes[ch - 1];
    PutU16(doc, staff + 2, kDefaultGate);
    // Gives each channel four consecutive numbers: 3 to 6 for channel 1, 7 to 10 for channel 2, up
    // to 63 to 66 for channel 16.
    for (int k = 0; k < 4; ++k) doc[staff + 4 + k] = static_cast<std::uint8_t>(4 * (ch - 1) + 3 + k);
    std::copy_n(kDefaultChannelSetup, 8, doc.begin() + kSh + SongHeader::ChannelSetupOffset(ch));
  }
  for (const KeyMapEntry& k : kDefaultKeyMap) doc[kSh + sh::kPercussionKeyMap + 128 * k.row + k.pitch] = k.key;
  // Must come after the instrument types are stored, since the directory picks its templates from
  // them.
  BuildDocDirectory(doc, clefs);
}

void BuildDocDirectory(std::span<std::uint8_t> doc, EntryClefs& clefs) {
  clefs.fill(0);
  constexpr std::uint16_t kHeadTypes[4] = {SEC_SONG_HEADER, SEC_SYSEX_STREAM, SEC_TEMPO_STREAM, SEC_HEADER_BLOCKS};
  for (std::uint32_t i = 0; i < kHeadGroupEntries; ++i) SetEntry(doc, i, i < 4 ? kHeadTypes[i] : SEC_EMPTY, 0, 0);
  for (int ch = 1; ch <= 16; ++ch) {
    const StaffTemplate& t = TemplateFor(InstrumentType(doc, ch), ch);
    for (std::uint32_t row = 0; row < 32; ++row) {
      // Entries come in groups of 32, with group 0 for the head sections and group ch for the
      // channel, so channel 3, row 5 is entry 101. Rows past the template take a default
      // TemplateRow.
      const std::uint32_t index = 32 * static_cast<std::uint32_t>(ch) + row;
      const TemplateRow r = row < kTemplateRows ? t[row] : TemplateRow{};
      SetEntry(doc, index, r.type, r.height, r.gap);
      clefs[index] = r.clef;
    }
  }
  SetEntry(doc, kEndEntryIndex, SEC_END, 0, 0);
}

void ApplyScoreSettings(std::span<std::uint8_t> doc, const ScoreOverrides& o, EntryClefs& clefs) {
  if (o.key) {
    doc[kSh + sh::kKeyKind] = o.key_value[0];
    doc[kSh + sh::kKeyCount] = o.key_value[1];
  }
  if (o.time) {
    doc[kSh + sh::kTimeNumerator] = o.time_value[0];
    doc[kSh + sh::kTimeDenominator] = o.time_value[1];
  }
  if (o.tempo) {
    doc[kSh + sh::kTempoBeat] = o.tempo_value[0];
    doc[kSh + sh::kTempo] = o.tempo_value[1];
  }
  if (o.title) CopyTitle(doc.subspan(kTitleOffset, kTitleSize), o.title_value);
  if (o.measures) PutU16(doc, kSh + sh::kMeasureCount, o.measure_count);
  if (o.instruments) {
    for (int ch = 1; ch <= 16; ++ch) doc[kSh + SongHeader::StaffSetup(ch)] = o.instrument_types[ch - 1];
    // New types mean new templates, so the whole directory and clefs are rebuilt. This also resets
    // every offset to 0, so it has to happen before sections are written.
    BuildDocDirectory(doc, clefs);
  }
}

std::int32_t BuildNewScoreDocument(std::span<std::uint8_t> output, const ScoreOverrides& o) {
  const std::size_t capacity = std::min<std::size_t>(output.size(), kImageSize + std::size_t{kSpareBytes});
  // The spare bytes are taken off only when the buffer has that many, which keeps the subtraction
  // from wrapping. A 10,000-byte buffer leaves 9,872 usable, just above the 9,808-byte skeleton.
  const std::uint32_t usable = static_cast<std::uint32_t>(capacity >= kSpareBytes ? capacity - kSpareBytes : capacity);
  if (usable <= kSkeletonSize) return VEXIL_FAILED;
  std::span<std::uint8_t> doc = output.first(usable);

  EntryClefs clefs{};
  InitNewDocument(doc, clefs);
  ApplyScoreSettings(doc, o, clefs);

  const SongSettings s{doc[kSh + sh::kKeyKind], doc[kSh + sh::kKeyCount], doc[kSh + sh::kTimeNumerator],
                       doc[kSh + sh::kTimeDenominator], GetU16(doc, kSh + sh::kMeasureCount).value_or(0)};
  // A denominator of 0 would divide by zero and one of 128 or more is no data byte; a
  // longer song than four delta bytes hold cannot be written into the timed streams.
  if (!IsWritableTime(s.numerator, s.denominator) || !IsWritableKey(s.key_kind, s.key_count)) return VEXIL_FAILED;
  // The product is formed in 64 bits because 384 x 255 x 65535 would overflow 32. A refusal from
  // here on leaves skeleton bytes in the output, so only the result code tells whether it holds a
  // document.
  const std::uint64_t song_ticks = static_cast<std::uint64_t>(96 * 4 / s.denominator) * s.numerator * s.measures;
  if (song_ticks > kMaxDelta) return VEXIL_FAILED;

  PrintSettingsBlock print = DefaultPrintSettings();
  bool any = false;
  for (int ch = 1; ch <= 16; ++ch) {
    const bool used = InstrumentType(doc, ch) != kInstrumentUnused;
    // The flags must be set before the walk, which writes this block out as the header-block
    // section.
    print[kPrintPartFlags + ch - 1] = used ? 1 : 0;
    any = any || used;
  }
  if (!any) return VEXIL_FAILED;

  OutputWriter out(doc);
  // Steps over the directory, which is already filled in; the usable size checked above guarantees
  // the room.
  out.Claim(kDirEnd);
  for (std::uint32_t index = 0; index < kEndEntryIndex; ++index) {
    PutU32(doc, EntryAtIndex(index) + kEntryOffsetField, out.pos());
    out.SetRoom(std::min(usable - out.pos(), kSectionRoom));
    bool ok = true;
    const std::uint32_t group = index / 32, row = index % 32;
    if (group == 0) {
      switch (row) {
        // The song header's bytes are in place already, so claiming them only moves the position
        // past them.
        case kHeadSongHeader: ok = !out.Claim(kSongHeaderSize).empty(); break;
        case kHeadSysexStream:
        case kHeadTempoStream: ok = WriteEmptyTimedStream(out, static_cast<std::uint32_t>(song_ticks)); break;
        case kHeadHeaderBlocks: ok = WriteHeaderBlockSection(print, out).has_value(); break;
        default: ok = out.Put(EV_END);
      }
    } else {
      const int ch = static_cast<int>(group);
      const std::uint16_t type = GetU16(doc, EntryAtIndex(index) + kEntryTypeField).value_or(0);
      // Row 0 gets a timed stream even for an unused channel; staves need a used channel, a row
      // from 4 to 19 and a suitable type.
      if (row == 0)
        ok = WriteEmptyTimedStream(out, static_cast<std::uint32_t>(song_ticks));
      else if (row >= 4 && row <= 19 && InstrumentType(doc, ch) != kInstrumentUnused && IsNewScoreStaff(type))
        ok = WriteNewStaffSection(out, type, clefs[index], s);
      else
        ok = out.Put(EV_END);
    }
    if (!ok || out.failed()) return VEXIL_FAILED;
  }
  // The end entry's offset equals the returned document size.
  PutU32(doc, kEndEntry + kEntryOffsetField, out.pos());
  return static_cast<std::int32_t>(out.pos());
}

}  // namespace vexil
