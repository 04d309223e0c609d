#include "vexil/upgrade_lyrics.h"

#include <algorithm>

#include "core/doc/format.h"

namespace vexil {
namespace {

using namespace melodar::doc;

constexpr std::uint32_t kHalfWidth = 8;
constexpr std::uint32_t kFullWidth = 16;
constexpr std::uint32_t kMarkWidth = 24;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kPairMark = 0x0E;  // a single byte stored as a pair

// Nominal span of a tuplet of n members over `span` units: n times the note value bucket
// that holds span / n rounded up.
std::int64_t TupletNominalSpan(std::int64_t span, std::int64_t n) {
  const std::int64_t q = (span + n - 1) / n;
  const std::int64_t bucket = q >= 33 ? 64 : q >= 17 ? 32 : q >= 9 ? 16 : q >= 5 ? 8 : q >= 3 ? 4 : 2;
  return n * bucket;
}

// The tuplet group a member belongs to: its span and the nominal lengths still to come.
// Found once per group, so the walk stays linear.
struct TupletGroup {
  bool active = false;
  bool has_end = false;
  std::int64_t span = 0;
  std::int64_t remaining = 0;  // nominal lengths of this member and the ones after it
};

TupletGroup FindGroup(ByteView staff, std::size_t at) {
  TupletGroup g;
  g.active = true;
  while (at < staff.size()) {
    const OldEvent e = EventAt(staff, at);
    if (e.code == EV_END) break;
    if (e.code == EV_TUPLET_STEP) g.remaining += StoredLength(e);
    if (e.code == EV_TUPLET_END) {
      g.has_end = true;
      g.span = StoredLength(e);
      break;
    }
    at = e.next;
  }
  return g;
}

// A member's real length: the rounded-down scaled position of its end less that of its
// start, so the members add up to the span.
std::int64_t TupletShare(TupletGroup& g, std::int64_t length, std::int64_t n) {
  const std::int64_t s = g.remaining;
  g.remaining -= length;
  if (!g.has_end || n <= 0) return length;
  const std::int64_t big_n = TupletNominalSpan(g.span, n);
  std::int64_t carry = ((big_n - s) * g.span) % big_n;
  if (carry < 0) carry += big_n;
  return std::max<std::int64_t>(0, (length * g.span + carry) / big_n);
}

// One character of an old lyric line.
struct LyricChar {
  std::size_t bytes = 1;
  std::uint32_t width = kHalfWidth;
  bool space = false;       // TAB, space, or a paired space
  bool wide_space = false;  // the full-width space 0x81 0x40
};

bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

LyricChar CharAt(ByteView line, std::size_t i) {
  LyricChar c;
  const std::uint8_t b = line[i];
  const bool has_next = i + 1 < line.size();
  if (b == kTab || b == kSpace) {
    c.space = true;
  } else if (b == kPairMark && has_next) {
    c.bytes = 2;
    c.space = line[i + 1] == kSpace;
  } else if (IsLeadByte(b) && has_next) {
    c.bytes = 2;
    c.width = kFullWidth;
    c.wide_space = b == 0x81 && line[i + 1] == 0x40;
  }
  return c;
}

}  // namespace

std::vector<std::uint32_t> SyllableSlotWidths(ByteView staff) {
  std::vector<std::uint32_t> widths;
  TupletGroup group;
  for (std::size_t at = FirstEvent(staff); at < staff.size();) {
    const OldEvent e = EventAt(staff, at);
    at = e.next;
    std::int64_t w = 0;
    switch (e.code) {
      case EV_END: return widths;
      case EV_STEP: w = 2 * std::int64_t{StoredLength(e)}; break;
      case EV_TUPLET_STEP:
        if (!group.active) group = FindGroup(staff, at - e.data.size() - 1);
        w = 2 * TupletShare(group, StoredLength(e), e.D(4));
        break;
      case EV_TUPLET_END: group = {}; break;
      case EV_CLEF: w = e.D(0) > 7 ? 0 : kMarkWidth; break;
      case EV_TIME_SIGNATURE:
      case EV_BAR_LINE: w = kMarkWidth; break;
      case EV_KEY_SIGNATURE:
        for (std::size_t k = at; k < staff.size() && staff[k] == EV_KEY_ACCIDENTAL; k = EventAt(staff, k).next)
          w += kHalfWidth;
        break;
      case EV_SPACE: w = (e.D(1) + 1) / 8 * 8; break;
      default: break;
    }
    if (w > 0) widths.push_back(static_cast<std::uint32_t>(w));
  }
  return widths;
}

UpgradeStatus UpgradeLyricLineTo50(ByteView old_line, ByteView staff, OutputWriter& out) {
  std::optional<ByteView> ended = UpToTerminator(old_line);
  if (!ended) return UpgradeStatus::kRefused;
  const ByteView line = ended->first(ended->size() - 1);  // without its 0xFF

  std::size_t i = 0;
  std::uint64_t x = 0;  // position of character i
  std::uint64_t start = 0;
  auto take = [&](const LyricChar& c) {
    i += c.bytes;
    x += c.width;
  };
  for (std::uint32_t width : SyllableSlotWidths(staff)) {
    if (i >= line.size()) break;
    const std::uint64_t end = start + width;
    // Characters that end within the slot; spaces before its start become plain spaces,
    // a space at or after it ends the syllable.
    while (i < line.size()) {
      const LyricChar c = CharAt(line, i);
      if (x + c.width > end) break;
      if (c.space || c.wide_space) {
        if (x >= start) break;
        if (c.space) out.Put(kSpace);
        else out.PutBytes(line.subspan(i, c.bytes));
      } else {
        out.PutBytes(line.subspan(i, c.bytes));
      }
      take(c);
    }
    while (i < line.size()) {  // spaces that still fit in the slot
      const LyricChar c = CharAt(line, i);
      if (!(c.space || c.wide_space) || x + c.width > end) break;
      take(c);
    }
    if (i < line.size()) out.Put(kTab);
    start = end;
  }
  if (i < line.size()) out.PutBytes(line.subspan(i));
  out.Put(EV_END);
  return out.failed() ? UpgradeStatus::kFull : UpgradeStatus::kOk;
}

}  // namespace vexil
