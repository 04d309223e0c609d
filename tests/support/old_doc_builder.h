// Documents of the older format versions, stated in a few lines: the upgrader's fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/doc_builder.h"

namespace melodar::testing {

// A 64-byte header, a directory of 16-byte entries from 0x40 (u16 type, u32 offset, s16
// height at +6, u16 gap at +14) and the entries' sections laid out contiguously from
// first_section. The entry after the last section gets the end offset (and end_type).
class OldDocBuilder {
 public:
  OldDocBuilder(std::string magic, std::uint32_t sections, std::uint32_t first_section, std::uint16_t end_type);

  // A 4.0 or 4.1 document: the 5.0 layout with the 4.x section types, a default song
  // header, empty timed streams, an empty header-block list, in every part empty channel
  // events, an empty staff in row 1 and an empty lyric line in row 5.
  static OldDocBuilder Doc4x(const std::string& magic);
  // A 2.1, 2.2 or 3.1 document: song header (800 bytes for 2.x, 1024 for 3.1), empty
  // system-exclusive and tempo streams, per part empty channel events, two empty staves
  // and an empty lyric line.
  static OldDocBuilder DocOld(const std::string& magic);
  // A 2.2 part file: channel events, two staves and a lyric line from offset 8,784.
  static OldDocBuilder PartFile22();

  OldDocBuilder& Title(const std::string& title);
  OldDocBuilder& Entry(std::uint32_t index, std::uint16_t type, const Bytes& content, std::int16_t height = 0,
                       std::uint16_t gap = 0);
  OldDocBuilder& Content(std::uint32_t index, const Bytes& content);
  OldDocBuilder& HeaderByte(std::uint32_t index, std::uint32_t offset, std::uint8_t value);
  const Bytes& ContentOf(std::uint32_t index) const { return entries_.at(index).content; }

  // Index of row r of part group g (1-16) in the 4.x layout, and of an old part's entries.
  static std::uint32_t Index4x(int group, int row) { return 32u * group + row; }
  static std::uint32_t OldChannelEvents(int part) { return 3u + 4u * (part - 1); }
  static std::uint32_t OldStaff(int part, int which) { return 4u + 4u * (part - 1) + which; }  // which 0 or 1
  static std::uint32_t OldLyric(int part) { return 6u + 4u * (part - 1); }

  Bytes Build() const;

 private:
  struct Item {
    std::uint16_t type = 0;
    std::int16_t height = 0;
    std::uint16_t gap = 0;
    Bytes content{0xFF};
  };
  std::string magic_;
  std::string title_;
  std::uint32_t first_section_;
  std::uint16_t end_type_;
  std::vector<Item> entries_;
};

// An empty timed stream: one delta, then FF 2F 00.
Bytes EmptyTimed(std::uint32_t delta = 0);

}  // namespace melodar::testing
