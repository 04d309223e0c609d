/*
 * Upgrades older documents and part files to the current format and tells how many input bytes
 * they declare. A document older than 4.1 is first turned into a 4.1 image in memory; a second
 * pass then rebuilds it as 5.0 section by section, and the result must pass ValidateDocument. A
 * part file takes one pass that keeps its head and re-encodes its timed stream and staves. Both
 * build in a work buffer and write the caller's output only in Deliver, at the very end, so a
 * failed call leaves it as it was.
 */
#include "vexil/upgrade.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/doc/validate.h"
#include "vexil.h"
#include "vexil/default_header_blocks.h"
#include "vexil/prop_bag.h"
#include "vexil/upgrade_doc_writer.h"
#include "vexil/upgrade_lyrics.h"
#include "vexil/upgrade_staff.h"
#include "vexil/upgrade_timed.h"
#include "vexil/upgrade_to41.h"
#include "vexil/upgrade_version.h"

namespace vexil {
namespace {

using namespace melodar::doc;

// Part files: channel events, two staves and a lyric line from 8,784; entry 4 ends them.
constexpr std::uint32_t kPartSections = 4;
constexpr std::uint32_t kPartFirstSection = 8784;

std::int32_t ResultCode(UpgradeStatus s) {
  return s == UpgradeStatus::kFull ? VEXIL_N2N_OUTPUT_FULL : VEXIL_FAILED;
}

// A working buffer of one call. Left uninitialised: the writers write every byte they
// hand out, and only those are read.
struct WorkBuffer {
  explicit WorkBuffer(std::size_t n) : size(n), bytes(new std::uint8_t[n]) {}
  std::span<std::uint8_t> span() const { return {bytes.get(), size}; }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> bytes;
};

// As large as the result may be: the output's capacity, at most 2 MB.
WorkBuffer ResultBuffer(std::span<std::uint8_t> output) { return WorkBuffer(std::min<std::size_t>(output.size(), kImageSize)); }

// The finished result into the caller's buffer, the rest of it zeroed.
std::int32_t Deliver(std::span<std::uint8_t> output, ByteView result) {
  // The work buffer was capped at the output's size, so the result fits.
  std::copy(result.begin(), result.end(), output.begin());
  std::fill(output.begin() + static_cast<std::ptrdiff_t>(result.size()), output.end(), 0);
  return static_cast<std::int32_t>(result.size());
}

UpgradeStatus UpgradeHeaderBlocksTo50(ByteView section, OutputWriter& out) {
  PropBag bag;
  if (!bag.Read(section)) return UpgradeStatus::kRefused;
  AddPartBlocks(bag);
  // The size is asked for after AddPartBlocks, so the claim has room for the added blocks too.
  std::span<std::uint8_t> dest = out.Claim(bag.Size());
  if (dest.empty()) return UpgradeStatus::kFull;
  bag.Write(dest);
  return UpgradeStatus::kOk;
}

// A 4.1 document rebuilt as 5.0 through the writer.
UpgradeStatus UpgradeDoc41To50(ByteView input, UpgradeDocWriter& w) {
  std::optional<OldDirectory> dir = OldDirectory::Read(input, kEndEntryIndex, kDirEnd);
  if (!dir || dir->Type(kEndEntryIndex) != SEC_END) return UpgradeStatus::kRefused;
  if (dir->Section(kHeadSongHeader).size() < kSongHeaderSize) return UpgradeStatus::kRefused;
  if (!w.Start(kDocMagic, input.subspan(kTitleOffset, kTitleSize))) return UpgradeStatus::kFull;
  OutputWriter& out = w.out();

  constexpr std::uint16_t kHeadTypes[] = {SEC_SONG_HEADER, SEC_SYSEX_STREAM, SEC_TEMPO_STREAM, SEC_HEADER_BLOCKS};
  for (std::uint32_t i = 0; i < kEndEntryIndex; ++i) {
    const std::uint32_t group = i / kHeadGroupEntries, row = i % kHeadGroupEntries;
    UpgradeStatus s = UpgradeStatus::kOk;
    if (group == 0) {
      // The first group gets its types by row, not by conversion: four fixed ones, then empty
      // entries.
      w.Entry(i, row < 4 ? kHeadTypes[row] : SEC_EMPTY);
      if (row == kHeadHeaderBlocks) s = UpgradeHeaderBlocksTo50(dir->Section(i), out);
      else out.PutBytes(dir->Section(i));
    } else {
      w.Entry(i, UpgradeSectionTypeTo50(dir->Type(i)), dir->Height(i), dir->Gap(i));
      // The lyric line is built with the upgraded staff from row 4 of its own group, so rows have
      // to be written in ascending order.
      if (row >= 4 && row <= 19) s = UpgradeStaffStreamTo50(dir->Section(i), out);
      else if (row >= 20 && row <= 23) s = UpgradeLyricLineTo50(dir->Section(i), w.Written(group * kHeadGroupEntries + 4), out);
      else out.PutBytes(dir->Section(i));
    }
    if (s != UpgradeStatus::kOk) return s;
    // The results of PutBytes above are not looked at; a full writer is noticed here, once per
    // section, after a refusal has had precedence.
    if (out.failed()) return UpgradeStatus::kFull;
  }
  w.Finish();
  return out.failed() ? UpgradeStatus::kFull : UpgradeStatus::kOk;
}

std::size_t DeclaredSize(const std::uint8_t* input, std::uint32_t end_field) {
  // The input must be readable up to end_field + 4. An end of 20,000 gives 20,000, and one above
  // kImageSize gives kImageSize.
  const std::uint32_t end = GetU32(std::span<const std::uint8_t>(input, end_field + 4), end_field).value_or(0);
  return std::min<std::size_t>(end, kImageSize);
}

}  // namespace

std::uint16_t UpgradeSectionTypeTo50(std::uint16_t type) {
  // Bit 3 is taken out before the shift, or it would land on 0x0080, and comes back below as
  // STAFF_OVERLAY. Both 0x0200 and 0x0208 give 0x2000 at this point.
  auto n = static_cast<std::uint16_t>((type & ~0x0008u) << 4);
  if ((n & kTypeClassMask) == SEC_STAFF) n |= 5;  // five staff lines
  if (type & 0x0008) n |= STAFF_OVERLAY;
  return n;
}

std::int32_t UpgradeDocument(std::span<std::uint8_t> output, std::span<const std::uint8_t> input) {
  const int version = IdentifyDocVersion(input);
  if (version == kVersionRefused) return VEXIL_FAILED;
  if (version == kDocVersion50) return VEXIL_N2N_ALREADY_CURRENT;

  ByteView doc41 = input;
  std::optional<WorkBuffer> step41;
  if (version != kDocVersion41) {
    // The intermediate document gets the full image size, since the output's capacity says nothing
    // about it. step41 is declared outside this block because doc41 points into its buffer until
    // the second pass is done.
    step41.emplace(kImageSize);
    UpgradeDocWriter w(step41->span());
    if (UpgradeStatus s = UpgradeDocTo41(input, version, w); s != UpgradeStatus::kOk) return ResultCode(s);
    doc41 = ByteView(step41->span()).first(w.out().pos());
  }

  const WorkBuffer work = ResultBuffer(output);
  UpgradeDocWriter w(work.span());
  if (UpgradeStatus s = UpgradeDoc41To50(doc41, w); s != UpgradeStatus::kOk) return ResultCode(s);
  const ByteView result = ByteView(work.span()).first(w.out().pos());
  // What the program will walk must be sound whatever the input held.
  if (!ValidateDocument(result).ok) return VEXIL_FAILED;
  return Deliver(output, result);
}

std::int32_t UpgradePartFile(std::span<std::uint8_t> output, std::span<const std::uint8_t> input) {
  const int version = IdentifyPartFileVersion(input);
  if (version == kVersionRefused) return VEXIL_FAILED;
  if (version == kPartVersion31) return VEXIL_N2N_ALREADY_CURRENT;

  std::optional<OldDirectory> dir = OldDirectory::Read(input, kPartSections, kPartFirstSection);
  if (!dir) return VEXIL_FAILED;
  // The timed stream is written before the staves but is given their length, so both staves are
  // measured first.
  const std::uint64_t ticks = LongestStaffTicks(dir->Section(1), dir->Section(2));
  if (ticks > kMaxTicks) return VEXIL_FAILED;

  const WorkBuffer work = ResultBuffer(output);
  OutputWriter out(work.span());
  std::span<std::uint8_t> head = out.Claim(kPartFirstSection);
  if (head.empty()) return VEXIL_N2N_OUTPUT_FULL;
  // The whole head is copied, directory included; the magic and the offsets of entries 0-4 are
  // then overwritten in place.
  std::copy_n(input.begin(), kPartFirstSection, head.begin());
  std::copy_n(kPartMagic31, kMagicSize, head.begin());

  // Stores the current write position as the entry's offset, so it has to run just before that
  // section's bytes are put. Entry 4 gets the end of the file.
  auto start = [&](std::uint32_t entry) { PutU32(work.span(), OldEntry(entry) + 2, out.pos()); };
  start(0);
  UpgradeStatus s = ReencodeOldTimedStream(dir->Section(0), static_cast<std::uint32_t>(ticks), out);
  for (std::uint32_t staff = 1; staff <= 2 && s == UpgradeStatus::kOk; ++staff) {
    start(staff);
    s = UpgradeOldStaffStream(dir->Section(staff), kPartVersion22, out);
  }
  if (s != UpgradeStatus::kOk) return ResultCode(s);
  start(3);
  std::optional<ByteView> lyric = UpToTerminator(dir->Section(3));
  if (!lyric) return VEXIL_FAILED;
  out.PutBytes(*lyric);
  if (out.failed()) return VEXIL_N2N_OUTPUT_FULL;
  start(4);
  return Deliver(output, ByteView(work.span()).first(out.pos()));
}

std::size_t DeclaredDocumentSize(const std::uint8_t* input) {
  // Only the magic is read at first. A refused or current document needs no more than that for
  // UpgradeDocument to return its code, so the end field is read only when the version tells where
  // it lies.
  const int version = IdentifyDocVersion(std::span<const std::uint8_t>(input, kMagicSize));
  if (version == kVersionRefused || version == kDocVersion50) return kMagicSize;
  // Versions before 4.0 end their sections with entry 67, later ones with the end entry.
  return DeclaredSize(input, (version < kDocVersion40 ? OldEntry(kOldDocSections) : kEndEntry) + 2);
}

std::size_t DeclaredPartFileSize(const std::uint8_t* input) {
  const int version = IdentifyPartFileVersion(std::span<const std::uint8_t>(input, kMagicSize));
  // As for documents, the magic is enough unless the file is of the version that gets upgraded;
  // only then is entry 4 read for the end.
  if (version != kPartVersion22) return kMagicSize;
  return DeclaredSize(input, OldEntry(kPartSections) + 2);
}

}  // namespace vexil
