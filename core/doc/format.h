// Fixed layout of a score document: sizes, offsets, section types, event codes and header-block ids.
#pragma once

#include <cstdint>
#include <string_view>

namespace melodar::doc {

// A position in the document image: a byte offset from the image start.
using Pos = uint32_t;

inline constexpr uint32_t kImageSize = 0x200000;  // 2 MB: the largest document there can be
// Exactly 16 characters, matching kMagicSize without a terminator, so the title can start at 0x10
// directly behind it.
inline constexpr std::string_view kDocMagic = "Vorna ver5.0 Dsc";
inline constexpr uint32_t kMagicSize = 16;
inline constexpr Pos kTitleOffset = 0x10;
// The title covers 0x10 to 0x37, which leaves 8 bytes before the header ends at 0x40.
inline constexpr uint32_t kTitleSize = 40;
inline constexpr uint32_t kHeaderSize = 0x40;

inline constexpr Pos kDirOffset = 0x40;
inline constexpr uint32_t kDirEntrySize = 16;
// 32 head entries, 16 parts of 8 rows by 4 columns, and one end entry: 32 + 512 + 1 = 545.
// Changing this count moves kDirEnd, but not the literal kLibrarySongHeaderOffset.
inline constexpr uint32_t kDirEntryCount = 545;
inline constexpr uint32_t kHeadGroupEntries = 32;
// 8 rows of 0x40 bytes, each row being 4 entries of 16 bytes. The value is written out, so it must
// be kept in step with kPartRows and kRowSize by hand.
inline constexpr uint32_t kPartGroupSize = 0x200;
inline constexpr uint32_t kRowSize = 0x40;
inline constexpr uint32_t kPartRows = 8;
inline constexpr uint32_t kRowColumns = 4;
inline constexpr uint32_t kEndEntryIndex = 544;
inline constexpr Pos kEndEntry = kDirOffset + kDirEntrySize * kEndEntryIndex;  // 0x2240
inline constexpr Pos kDirEnd = kDirOffset + kDirEntrySize * kDirEntryCount;    // 0x2250
inline constexpr uint32_t kSongHeaderSize = 1024;
inline constexpr Pos kLibrarySongHeaderOffset = 0x2250;
inline constexpr uint32_t kPartCount = 16;

// Fields of a directory entry.
inline constexpr uint32_t kEntryTypeField = 0;
// Entries are packed: this field takes bytes 2 to 5, so it is not 4-byte aligned and an ordinary
// struct with a 32-bit member would misplace it.
inline constexpr uint32_t kEntryOffsetField = 2;
inline constexpr uint32_t kEntryHeightField = 6;
inline constexpr uint32_t kEntryGapField = 14;

// Head-group entry indexes.
inline constexpr uint32_t kHeadSongHeader = 0;
inline constexpr uint32_t kHeadSysexStream = 1;
inline constexpr uint32_t kHeadTempoStream = 2;
inline constexpr uint32_t kHeadHeaderBlocks = 3;
inline constexpr Pos kHeaderBlocksEntry = kDirOffset + kDirEntrySize * kHeadHeaderBlocks;  // 0x70

// SectionType values.
inline constexpr uint16_t SEC_EMPTY = 0x0000;
inline constexpr uint16_t SEC_LYRIC_LINE = 0x1000;
inline constexpr uint16_t SEC_STAFF = 0x2000;
inline constexpr uint16_t SEC_TAB_STAFF = 0x3000;
inline constexpr uint16_t SEC_SYSEX_STREAM = 0x4000;
inline constexpr uint16_t SEC_TEMPO_STREAM = 0x4010;
inline constexpr uint16_t SEC_CHANNEL_EVENTS = 0x4020;
inline constexpr uint16_t SEC_SONG_HEADER = 0x5000;
inline constexpr uint16_t SEC_HEADER_BLOCKS = 0x5010;
inline constexpr uint16_t SEC_END = 0xFFFF;

// The low nibble is the number of lines and 0x10 marks percussion, so 0x2015 is a five-line
// percussion staff and 0x2011 a one-line one.
inline constexpr uint16_t SEC_STAFF_FIVE_LINE = 0x2005;
inline constexpr uint16_t SEC_STAFF_PERC_FIVE_LINE = 0x2015;
inline constexpr uint16_t SEC_STAFF_PERC_ONE_LINE = 0x2011;

// Bits of a staff type.
inline constexpr uint16_t STAFF_LINES_MASK = 0x000F;
inline constexpr uint16_t STAFF_PERCUSSION = 0x0010;
// Two bits, giving positions 0 to 3 once StaffGroupPosition has shifted them down.
inline constexpr uint16_t STAFF_GROUP_POS_MASK = 0x0300;
inline constexpr uint16_t STAFF_OVERLAY = 0x0800;

inline constexpr uint16_t kTypeClassMask = 0xF000;
// Keeps the overlay bit beside the class, so an overlay staff (0x2800) and a plain one (0x2000)
// compare as different.
inline constexpr uint16_t kTypeClassOverlayMask = 0xF800;
inline constexpr uint16_t kTypePercussionMask = 0xF070;
// Keeps class, percussion bit and line count but drops group position and overlay: 0x2A15 becomes
// 0x2015.
inline constexpr uint16_t kTypeKindMask = 0xF07F;

// Only the top nibble decides, so line count, group position and overlay bits do not matter:
// 0x2815 is still a staff.
constexpr bool IsStaffType(uint16_t t) {
  return (t & kTypeClassMask) == SEC_STAFF || (t & kTypeClassMask) == SEC_TAB_STAFF;
}
constexpr bool IsTabStaffType(uint16_t t) { return (t & kTypeClassMask) == SEC_TAB_STAFF; }
// Accepts any line count, group position or overlay bit: 0x2011 and 0x2815 both reduce to 0x2010.
// A tab staff fails because its class nibble is 3.
constexpr bool IsPercussionType(uint16_t t) { return (t & kTypePercussionMask) == 0x2010; }
// Tests the bit alone without looking at the class. SEC_END (0xFFFF) has it set too, so the answer
// means something only for a type already known to be a staff.
constexpr bool IsOverlayType(uint16_t t) { return (t & STAFF_OVERLAY) != 0; }
constexpr int StaffGroupPosition(uint16_t t) { return (t & STAFF_GROUP_POS_MASK) >> 8; }

// Score event codes.
inline constexpr uint8_t EV_REHEARSAL_MARK = 0x80;
// Every event code has its high bit set while data bytes stay below 0x80. Backward searches rely
// on this to recognise an event start from a single byte.
inline constexpr uint8_t EV_TEXT_MARK = 0x81;
inline constexpr uint8_t EV_FREE_TEXT = 0x88;
inline constexpr uint8_t EV_LAYOUT_SETTING = 0x90;
inline constexpr uint8_t EV_SPACE = 0x91;
inline constexpr uint8_t EV_STEM_MODE = 0x93;
inline constexpr uint8_t EV_BRACE = 0x94;
inline constexpr uint8_t EV_MEASURE_WIDTH = 0x95;
inline constexpr uint8_t EV_CLEF = 0xA0;
inline constexpr uint8_t EV_KEY_ACCIDENTAL = 0xA1;
inline constexpr uint8_t EV_TIME_SIGNATURE = 0xA2;
inline constexpr uint8_t EV_TEMPO = 0xA3;
inline constexpr uint8_t EV_BAR_LINE = 0xA4;
inline constexpr uint8_t EV_KEY_SIGNATURE = 0xA5;
inline constexpr uint8_t EV_NAV_MARK = 0xA6;
inline constexpr uint8_t EV_REPEAT_CONTROL = 0xA7;
inline constexpr uint8_t EV_PEDAL = 0xA8;
inline constexpr uint8_t EV_TEMPO_BPM = 0xA9;
inline constexpr uint8_t EV_DYNAMIC = 0xAA;
inline constexpr uint8_t EV_OCTAVE_SHIFT = 0xAB;
inline constexpr uint8_t EV_ARTICULATION = 0xAC;
inline constexpr uint8_t EV_HAIRPIN = 0xAD;
inline constexpr uint8_t EV_SLUR = 0xAE;
inline constexpr uint8_t EV_NOTE_ORNAMENT = 0xAF;
inline constexpr uint8_t EV_LEGATO_SPAN = 0xB3;
inline constexpr uint8_t EV_REST = 0xC0;
inline constexpr uint8_t EV_NOTE = 0xC1;
inline constexpr uint8_t EV_PERC_NOTE = 0xC2;
inline constexpr uint8_t EV_GRACE_NOTE = 0xC3;
// Tuplet forms are the plain code plus 4: C0 to C4, C1 to C5, C2 to C6, C9 to CD, and the step D0
// to D4.
inline constexpr uint8_t EV_TUPLET_REST = 0xC4;
inline constexpr uint8_t EV_TUPLET_NOTE = 0xC5;
inline constexpr uint8_t EV_TUPLET_PERC_NOTE = 0xC6;
inline constexpr uint8_t EV_TAB_NOTE = 0xC9;
inline constexpr uint8_t EV_TUPLET_TAB_NOTE = 0xCD;
inline constexpr uint8_t EV_STEP = 0xD0;
inline constexpr uint8_t EV_TUPLET_END = 0xD2;
inline constexpr uint8_t EV_TUPLET_STEP = 0xD4;
inline constexpr uint8_t EV_MIDI_MESSAGE = 0xE8;
inline constexpr uint8_t EV_PART_SETTING = 0xE9;
inline constexpr uint8_t EV_END = 0xFF;

// Signed nudges are stored with 0x40 added, so 0x43 means +3 and 0x3D means -3. The range -64 to
// 63 thus fits in a data byte below 0x80.
inline constexpr uint8_t NUDGE_BIAS = 0x40;
inline constexpr uint32_t kNoteLengthPerQuarter = 32;
inline constexpr uint32_t kTicksPerQuarter = 96;
// 96 ticks / 32 length units = 3. The three constants must change together; an eighth note is 16
// units or 48 ticks.
inline constexpr uint32_t kTicksPerNoteLength = 3;

// NoteFlags (b2 of every note event).
inline constexpr uint8_t NOTE_ACCIDENTAL_MASK = 0x07;
inline constexpr uint8_t NOTE_CUE = 0x08;
inline constexpr uint8_t NOTE_TIE_FLIP = 0x10;
// Tie start and tie end are separate bits, so a note in the middle of a tie chain can carry both:
// 0x60.
inline constexpr uint8_t NOTE_TIE_END = 0x20;
inline constexpr uint8_t NOTE_TIE_START = 0x40;

// Accidental values.
inline constexpr uint8_t ACC_NONE = 0;
// These are numbers, not flags: mask with NOTE_ACCIDENTAL_MASK and compare for equality, since
// ACC_NATURAL (3) contains the bits of both sharp and flat.
inline constexpr uint8_t ACC_SHARP = 1;
inline constexpr uint8_t ACC_FLAT = 2;
inline constexpr uint8_t ACC_NATURAL = 3;
inline constexpr uint8_t ACC_DOUBLE_SHARP = 4;
inline constexpr uint8_t ACC_DOUBLE_FLAT = 5;

// NoteAttr (b3 of pitched notes).
inline constexpr uint8_t NOTE_ATTR_ALT_GLYPHS = 0x10;
// A two-bit field in bits 5 and 6; shifted down by 5 it gives 0 to 3.
inline constexpr uint8_t NOTE_ATTR_PARTNER_MASK = 0x60;

// Header-block ids.
inline constexpr uint32_t HB_END = 0xFF;
inline constexpr uint32_t HB_LYRICS_FONT = 0x18;
inline constexpr uint32_t HB_TITLE_FONT = 0x10010;
inline constexpr uint32_t HB_CREDITS_FONT = 0x10110;
inline constexpr uint32_t HB_LYRICIST = 0x110;
inline constexpr uint32_t HB_COMPOSER = 0x210;
inline constexpr uint32_t HB_ARRANGER = 0x310;
inline constexpr uint32_t HB_PRINT_SETTINGS = 0x20;
inline constexpr uint32_t HB_EXPRESSION = 0x40;
inline constexpr uint32_t HB_BASE_VELOCITY = 0x140;
inline constexpr uint32_t HB_METER_TABLE = 0x60;
inline constexpr uint32_t HB_BEAM_OPTIONS = 0x160;
inline constexpr uint32_t HB_TUPLET_STYLE = 0x260;
// The low byte of this id equals the event code EV_TEMPO; likewise 0xAA matches EV_DYNAMIC and
// 0xAC matches EV_ARTICULATION, with higher bits telling related tables apart.
inline constexpr uint32_t HB_TEMPO_TERMS = 0xA3;
inline constexpr uint32_t HB_DYN_VELOCITY = 0xAA;
inline constexpr uint32_t HB_DYN_SCALE_1 = 0x10AA;
inline constexpr uint32_t HB_DYN_SCALE_2 = 0x20AA;
inline constexpr uint32_t HB_ARTIC_GATE = 0xAC;
inline constexpr uint32_t HB_MARK_TEMPO = 0x8AC;
// The upper half is the staff type 0x2011 and the lower half the zero-based part, so part 10 has
// id 0x20110009.
inline constexpr uint32_t HB_DRUM_MAP = 0x20110000;       // + part index 0-15
// The upper half is the tab staff class plus the string count, 0x3004 for four strings; the lower
// half is again the part index.
inline constexpr uint32_t HB_FRET_TABLE_4 = 0x30040000;   // + part index 0-15
inline constexpr uint32_t HB_FRET_TABLE_5 = 0x30050000;
inline constexpr uint32_t HB_FRET_TABLE_6 = 0x30060000;

// SoundModuleCode values.
inline constexpr uint8_t SOUND_MODULE_GS = 0;
inline constexpr uint8_t SOUND_MODULE_ROLAND16_1 = 1;
inline constexpr uint8_t SOUND_MODULE_ROLAND16_2 = 2;
inline constexpr uint8_t SOUND_MODULE_OTHER = 3;
inline constexpr uint8_t SOUND_MODULE_GM = 4;
inline constexpr uint8_t SOUND_MODULE_XG = 5;

}  // namespace melodar::doc
