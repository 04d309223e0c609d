#include "fuzz/structured_doc.h"

#include "core/doc/format.h"
#include "tests/support/doc_builder.h"

namespace melodar::fuzz {

namespace {

using melodar::testing::Bytes;

constexpr uint16_t kStaffTypes[] = {0x2005, 0x2011, 0x2015, 0x3004, 0x3006, 0x2805, 0x3001, 0x20FF};

// The next piece up to and including its 0xFF (the rest when there is none).
Bytes NextPiece(std::span<const uint8_t> data, std::size_t& at) {
  const std::size_t begin = at;
  while (at < data.size() && data[at] != 0xFF) ++at;
  if (at < data.size()) ++at;
  return Bytes(data.begin() + begin, data.begin() + at);
}

// A timed stream from a piece: its 0xFF becomes the end of track.
Bytes Timed(Bytes piece) {
  if (piece.empty() || piece.back() != 0xFF) piece.push_back(0xFF);
  piece.insert(piece.end(), {0x2F, 0x00});
  return piece;
}

}  // namespace

void BuildStructuredDocument(std::span<const uint8_t> data, melodar::doc::Document& doc) {
  const uint8_t types = data.empty() ? 0 : data[0];
  std::size_t at = 1;
  melodar::testing::DocBuilder b;
  b.Staff(1, NextPiece(data, at), kStaffTypes[types & 7], 1);
  b.Staff(1, NextPiece(data, at), kStaffTypes[(types >> 3) & 7], 2);
  b.Section(1, 5, 0, melodar::doc::SEC_LYRIC_LINE, NextPiece(data, at));
  b.Staff(2, NextPiece(data, at), kStaffTypes[(types >> 5) & 7], 1);
  b.Tempo(Timed(NextPiece(data, at)));
  b.ChannelEvents(1, Timed(NextPiece(data, at)));
  b.Sysex(Timed(NextPiece(data, at)));
  if (at < data.size()) b.HeaderBlocks(Bytes(data.begin() + at, data.end()));
  b.BuildInto(doc);
}


}  // namespace melodar::fuzz
