/*
 * Rebuilds an older score document in the 4.1 layout, section by section, through one writer.
 * UpgradeDocTo41 picks the path by version: 2.1 to 3.1 documents are spread over a new directory,
 * their timed streams cut at lengths measured from the staves, while 4.0 documents go across index
 * by index. Both paths read the old directory before w.Start, call w.Entry ahead of each section's
 * bytes and w.Finish last. A failure on the way returns without Finish, so only kOk means a
 * complete document.
 */
#include "vexil/upgrade_to41.h"

#include <algorithm>

#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "vexil/default_header_blocks.h"
#include "vexil/prop_bag.h"
#include "vexil/upgrade_staff.h"
#include "vexil/upgrade_timed.h"
#include "vexil/upgrade_version.h"

namespace vexil {
namespace {

using namespace melodar::doc;

// Section types of the 4.x numbering.
constexpr std::uint16_t kSongHeader41 = 0x0500;
constexpr std::uint16_t kSysex41 = 0x0400;
constexpr std::uint16_t kTempo41 = 0x0401;
constexpr std::uint16_t kHeaderBlocks41 = 0x0501;

// Directory of versions 2.1-3.1: song header, system exclusive, tempo, then per part its
// channel events, two staves and a lyric line; entry 67's offset ends the last section.
constexpr std::uint32_t kOldDirEnd = OldEntry(kOldDocSections + 1);
// Four entries per part follow the three head entries: part 0 has 3 to 6, part 15 has 63 to 66,
// the last of the 67 sections.
constexpr std::uint32_t OldChannelEvents(std::uint32_t p) { return 3 + 4 * p; }
constexpr std::uint32_t OldFirstStaff(std::uint32_t p) { return 4 + 4 * p; }
constexpr std::uint32_t OldSecondStaff(std::uint32_t p) { return 5 + 4 * p; }
constexpr std::uint32_t OldLyricLine(std::uint32_t p) { return 6 + 4 * p; }

constexpr std::uint32_t kOldSongHeaderKept = 800;
constexpr std::uint16_t kOldGate = 6400;
constexpr std::uint8_t kOldReverbSend = 40;
constexpr std::uint8_t kOldModuleByte = 0x0C;

// Old InstrumentType codes 0-4; any other becomes an unused channel.
constexpr std::uint8_t kOldInstrumentTypes[] = {0, 3, 6, 7, 8};
constexpr std::uint8_t kUnusedChannel = 255;

constexpr std::uint8_t kEmptySection = EV_END;

// Returns a reference into h, so callers read and write in place. Records are 8 bytes per channel;
// a field above 7 would land in the next channel's record.
std::uint8_t& ChannelStaff(std::array<std::uint8_t, 1024>& h, int ch, int field) {
  return h[sh::kChannelStaffSetup + 8 * static_cast<std::size_t>(ch) + field];
}
std::uint8_t& ChannelSetup(std::array<std::uint8_t, 1024>& h, int ch, int field) {
  return h[sh::kChannelSetup + 8 * static_cast<std::size_t>(ch) + field];
}

// The sound module of channel index ch (0-15) by the old module byte.
std::uint8_t OldSoundModule(std::array<std::uint8_t, 1024>& h, std::uint8_t old, int ch) {
  switch (old) {
    case 1: return ch < 10 ? 1 : 2;
    // Here the result also depends on the channel's own setup bytes, so h must already hold the
    // old header's bank and program values.
    case 2:
      if (ch == 0) return 0;
      if (ch < 9) return ChannelSetup(h, ch, kSetupBankMsb) == 127 ? 1 : 0;
      if (ch == 9) return ChannelSetup(h, ch, kSetupProgram) == 127 ? 1 : 0;
      return ChannelSetup(h, ch, kSetupBankMsb) == 127 ? 2 : 0;
    default: return 0;
  }
}

UpgradeStatus Status(const OutputWriter& out, UpgradeStatus s = UpgradeStatus::kOk) {
  if (s != UpgradeStatus::kOk) return s;
  return out.failed() ? UpgradeStatus::kFull : UpgradeStatus::kOk;
}

// The bag is sized first and then written into exactly that span. An empty span counts as a full
// output, so the bag must not be empty; both callers add the font blocks first.
UpgradeStatus WriteBag(const PropBag& bag, OutputWriter& out) {
  std::span<std::uint8_t> dest = out.Claim(bag.Size());
  if (dest.empty()) return UpgradeStatus::kFull;
  bag.Write(dest);
  return UpgradeStatus::kOk;
}

UpgradeStatus UpgradeOldDocTo41(ByteView input, int version, UpgradeDocWriter& w) {
  std::optional<OldDirectory> dir = OldDirectory::Read(input, kOldDocSections, kOldDirEnd);
  if (!dir) return UpgradeStatus::kRefused;
  const ByteView old_header = dir->Section(kHeadSongHeader);
  // A 3.1 header is copied whole and must have its full size; for 2.1 and 2.2 the 800 bytes that
  // are kept are enough.
  if (old_header.size() < (version == kDocVersion31 ? kSongHeaderSize : kOldSongHeaderKept))
    return UpgradeStatus::kRefused;

  // All parts are measured before anything is written, because the system-exclusive and tempo
  // streams come first in the output and are cut at the longest part. With parts of 960 and 1920
  // ticks, those two streams are cut at 1920, and each part's channel events at the part's own
  // length.
  std::array<std::uint32_t, kPartCount> part_ticks{};
  std::uint64_t song = 0;
  for (std::uint32_t p = 0; p < kPartCount; ++p) {
    const std::uint64_t t = LongestStaffTicks(dir->Section(OldFirstStaff(p)), dir->Section(OldSecondStaff(p)));
    if (t > kMaxTicks) return UpgradeStatus::kRefused;  // no delta can say it
    part_ticks[p] = static_cast<std::uint32_t>(t);
    song = std::max(song, t);
  }
  const auto song_ticks = static_cast<std::uint32_t>(song);

  // Refusals above this point leave the writer untouched; later ones leave a partly written
  // document.
  if (!w.Start(kMagic41, input.subspan(kTitleOffset, kTitleSize))) return UpgradeStatus::kFull;
  OutputWriter& out = w.out();

  w.Entry(kHeadSongHeader, kSongHeader41);
  if (version == kDocVersion31) out.PutBytes(old_header.first(kSongHeaderSize));
  else out.PutBytes(UpgradeOldSongHeader(old_header, version));

  w.Entry(kHeadSysexStream, kSysex41);
  if (UpgradeStatus s = ReencodeOldTimedStream(dir->Section(kHeadSysexStream), song_ticks, out); s != UpgradeStatus::kOk)
    return s;
  w.Entry(kHeadTempoStream, kTempo41);
  if (UpgradeStatus s = ReencodeOldTempoStream(dir->Section(kHeadTempoStream), song_ticks, out); s != UpgradeStatus::kOk)
    return s;

  // Fonts and document defaults; the part blocks come with the step to 5.0. A part is
  // printed when its first staff holds anything.
  w.Entry(kHeadHeaderBlocks, kHeaderBlocks41);
  PrintSettingsBlock print = DefaultPrintSettings();
  for (std::uint32_t p = 0; p < kPartCount; ++p) {
    const ByteView staff = dir->Section(OldFirstStaff(p));
    print[kPrintPartFlags + p] = !staff.empty() && staff[0] != EV_END ? 1 : 0;
  }
  PropBag bag;
  AddFontBlocks(bag);
  AddDocDefaultBlocks(bag, print);
  if (UpgradeStatus s = WriteBag(bag, out); s != UpgradeStatus::kOk) return s;
  // The remaining head entries have no old counterpart, but each still gets a directory entry and
  // a one-byte section holding just the end mark.
  for (std::uint32_t i = 4; i < kHeadGroupEntries; ++i) {
    w.Entry(i, SEC_EMPTY);
    out.Put(kEmptySection);
  }

  for (std::uint32_t p = 0; p < kPartCount; ++p) {
    // Group 0 is the head, so part p fills group p + 1.
    const std::uint32_t base = kHeadGroupEntries * (p + 1);
    const std::uint32_t staves[2] = {OldFirstStaff(p), OldSecondStaff(p)};
    for (std::uint32_t row = 0; row < kHeadGroupEntries; ++row) {
      UpgradeStatus s = UpgradeStatus::kOk;
      if (row == 0) {
        w.Entry(base, dir->Type(OldChannelEvents(p)));
        s = ReencodeOldTimedStream(dir->Section(OldChannelEvents(p)), part_ticks[p], out);
      } else if (row == 4 || row == 8) {
        // row / 8 turns row 4 into staff 0 and row 8 into staff 1.
        const std::uint32_t old = staves[row / 8];
        // Height is written as 0 here because it goes to row 7 or row 11 instead; the gap stays
        // with the staff's first row.
        w.Entry(base + row, dir->Type(old), 0, dir->Gap(old));
        s = UpgradeOldStaffStream(dir->Section(old), version, out);
      } else if (row == 20) {
        const std::uint32_t old = OldLyricLine(p);
        w.Entry(base + row, dir->Type(old), dir->Height(old), dir->Gap(old));
        std::optional<ByteView> text = UpToTerminator(dir->Section(old));
        if (!text) return UpgradeStatus::kRefused;
        out.PutBytes(*text);
      } else {
        // The staff heights move to the row after each staff's entries.
        const std::uint16_t height = row == 7 ? dir->Height(staves[0]) : row == 11 ? dir->Height(staves[1]) : 0;
        w.Entry(base + row, SEC_EMPTY, height);
        out.Put(kEmptySection);
      }
      if (s != UpgradeStatus::kOk) return s;
    }
  }
  w.Finish();
  // Put and PutBytes results are not checked along the way, so a full output may show up only
  // here.
  return Status(out);
}

UpgradeStatus UpgradeDoc40To41(ByteView input, UpgradeDocWriter& w) {
  std::optional<OldDirectory> dir = OldDirectory::Read(input, kEndEntryIndex, kDirEnd);
  if (!dir || dir->Type(kEndEntryIndex) != SEC_END) return UpgradeStatus::kRefused;
  if (!w.Start(kMagic41, input.subspan(kTitleOffset, kTitleSize))) return UpgradeStatus::kFull;
  OutputWriter& out = w.out();

  constexpr std::uint16_t kHeadTypes[] = {kSongHeader41, kSysex41, kTempo41, kHeaderBlocks41};
  for (std::uint32_t i = 0; i < kHeadGroupEntries; ++i) {
    // The first four entries take their 4.1 type numbers; the others are typed empty, though their
    // old bytes are still copied.
    w.Entry(i, i < 4 ? kHeadTypes[i] : SEC_EMPTY);
    if (i != kHeadHeaderBlocks) {
      out.PutBytes(dir->Section(i));
      continue;
    }
    // The font blocks in front of the old list.
    PropBag bag;
    AddFontBlocks(bag);
    // Reading after AddFontBlocks is what keeps the fonts ahead of the old blocks; an unreadable
    // list refuses the document.
    if (!bag.Read(dir->Section(i))) return UpgradeStatus::kRefused;
    if (UpgradeStatus s = WriteBag(bag, out); s != UpgradeStatus::kOk) return s;
  }
  for (std::uint32_t i = kHeadGroupEntries; i < kEndEntryIndex; ++i) {
    w.Entry(i, dir->Type(i), dir->Height(i), dir->Gap(i));
    const std::uint32_t row = i % kHeadGroupEntries;
    // Rows 4 to 19 of each part group hold staff streams and are re-encoded; the other rows are
    // copied byte for byte.
    if (row >= 4 && row <= 19) {
      if (UpgradeStatus s = UpgradeStaffStreamTo41(dir->Section(i), out); s != UpgradeStatus::kOk) return s;
    } else {
      out.PutBytes(dir->Section(i));
    }
  }
  w.Finish();
  return Status(out);
}

}  // namespace

// Covers the two staves of a single part; the maximum over all parts is taken by the caller.
std::uint64_t LongestStaffTicks(ByteView first_staff, ByteView second_staff) {
  return std::max(OldStaffTicks(first_staff), OldStaffTicks(second_staff));
}

std::array<std::uint8_t, 1024> UpgradeOldSongHeader(ByteView old_header, int version) {
  std::array<std::uint8_t, 1024> h{};
  // Bytes from 800 on are not taken over: they stay zero unless set below. A shorter header also
  // leaves zeros rather than being read past its end.
  std::copy_n(old_header.begin(), std::min<std::size_t>(old_header.size(), kOldSongHeaderKept), h.begin());
  h[0x0D] = 2;
  h[sh::kReverbType] = 4;
  h[sh::kChorusType] = 2;
  const std::uint8_t module = h[kOldModuleByte];
  for (int ch = 0; ch < 16; ++ch) {
    // Only 2.1 gets the fixed gate, stored low byte first: 6400 is 0x1900, so field 2 becomes 0x00
    // and field 3 becomes 0x19. A 2.2 header keeps its own values.
    if (version == kDocVersion21) {
      ChannelStaff(h, ch, 2) = kOldGate & 0xFF;
      ChannelStaff(h, ch, 3) = kOldGate >> 8;
    }
    ChannelSetup(h, ch, kSetupReverb) = kOldReverbSend;
    ChannelSetup(h, ch, kSetupChorus) = 0;
    std::uint8_t& type = ChannelStaff(h, ch, 0);
    // Replaces the code in place, so it must run just once per channel: old code 2 becomes 6, and
    // a second pass would turn that 6 into 255.
    type = type < std::size(kOldInstrumentTypes) ? kOldInstrumentTypes[type] : kUnusedChannel;
    h[sh::kTransposeCodes + ch] = 0;
    h[sh::kSoundModule + ch] = OldSoundModule(h, module, ch);
  }
  return h;
}

UpgradeStatus UpgradeDocTo41(ByteView input, int version, UpgradeDocWriter& w) {
  switch (version) {
    case kDocVersion21:
    case kDocVersion22:
    case kDocVersion31: return UpgradeOldDocTo41(input, version, w);
    case kDocVersion40: return UpgradeDoc40To41(input, w);
    default: return UpgradeStatus::kRefused;
  }
}

}  // namespace vexil
