// mdftool info and validate: what a document holds, and whether it is sound.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/doc/directory.h"
#include "core/doc/document.h"
#include "core/doc/header_blocks.h"
#include "core/doc/measures.h"
#include "core/doc/score_stream.h"
#include "core/doc/song_header.h"
#include "core/doc/validate.h"
#include "platform/text/doc_text.h"
#include "platform/text/text_codec.h"
#include "tools/mdftool/command.h"

namespace mdftool {
namespace {

using namespace melodar::doc;

// The tablature test comes first, then percussion; a type that passes neither is called five-line.
// Within percussion, the bits under STAFF_LINES_MASK decide: a value of 1 there gives the one-line
// name.
const char* StaffKind(uint16_t type) {
  if (IsTabStaffType(type)) return "tablature";
  if (IsPercussionType(type)) return (type & STAFF_LINES_MASK) == 1 ? "one-line percussion" : "percussion";
  return "five-line";
}

// The one file of info and validate, loaded and checked.
bool LoadOnly(const char* command, const Args& args, Document& doc, int* status) {
  // Writes *status only on failure, so the caller returns it as it is when this gives false. A
  // wrong command line and a file that cannot be used take different codes, from UsageError and
  // Refuse.
  std::string problem;
  const auto parsed = ParseArgs(args, {.with_value = {}, .flags = {}, .positional = 1, .required = {}}, &problem);
  if (!parsed) {
    *status = UsageError(command, problem);
    return false;
  }
  std::string reason;
  if (!LoadDocumentFile(parsed->positional[0], doc, &reason)) {
    *status = Refuse(reason);
    return false;
  }
  return true;
}

int Info(const Args& args) {
  Document doc;
  int status = kOk;
  if (!LoadOnly("info", args, doc, &status)) return status;

  const SongHeader sh(doc);
  std::printf("version: %s\n", std::string(kDocMagic).c_str());
  std::printf("length: %u\n", doc.Length());
  melodar::platform::TextCodec cp932(melodar::platform::LegacyEncoding::Cp932);
  // The title is a fixed-size field of the image. DocTextField takes the text out of it and the
  // codec turns that into UTF-8 for the terminal.
  const std::string_view title = melodar::platform::DocTextField(doc.Image().subspan(kTitleOffset, kTitleSize));
  std::printf("title: %s\n", cp932.DecodeToUtf8(title).c_str());
  std::printf("time: %u/%u  key: kind %u count %u  tempo: %u  measures: %u  sound module: %u\n",
              sh.TimeNumerator(), sh.TimeDenominator(), sh.KeyKind(), sh.KeyCount(), sh.Tempo(), sh.MeasureCount(),
              sh.SoundModule());
  // Parts count from 1. Rows also start at 1 here, so row 0 is not listed, while columns start at
  // 0.
  for (int part = 1; part <= static_cast<int>(kPartCount); ++part) {
    std::string line;
    // Stays -1 until a staff with music is met; a part without one gets no "bars" figure at all
    // rather than a zero.
    int measures = -1;
    for (int row = 1; row < static_cast<int>(kPartRows); ++row) {
      for (int col = 0; col < static_cast<int>(kRowColumns); ++col) {
        const Pos e = DirEntryAddress(part, row, col);
        const uint16_t type = EntryType(doc, e);
        if (type == SEC_EMPTY) continue;
        char buf[96];
        if (IsStaffType(type)) {
          const StreamView s = EntryStream(doc, e);
          // A stream whose first event is already the end mark holds no music. It is listed as
          // empty and is not used to count bars.
          const bool empty = s.At(s.begin()) == EV_END;
          std::snprintf(buf, sizeof buf, " [r%d c%d %04X %s%s%s]", row, col, type, StaffKind(type),
                        IsOverlayType(type) ? " overlay" : "", empty ? " empty" : "");
          // Only the first staff with music, in row and then column order, is measured. The number
          // at the stream's end is one above the bar lines passed: a stream that ends in measure 5
          // has passed 4.
          if (measures < 0 && !empty) measures = GetMeasureNumberAt(s, s.end()) - 1;  // bar lines passed
        } else {
          std::snprintf(buf, sizeof buf, " [r%d c%d %04X%s]", row, col, type, type == SEC_LYRIC_LINE ? " lyrics" : "");
        }
        line += buf;
      }
    }
    std::printf("part %2d: instrument %3u%s", part, sh.InstrumentType(part), line.c_str());
    if (measures >= 0) std::printf("  bars %d", measures);
    std::printf("\n");
  }
  const Section hb = HeaderBlockSection(doc);
  std::printf("header blocks:");
  // Each block is an 8-byte head, id then size, followed by size bytes of content. The loop needs
  // room for a whole head before it reads one, and it stops at HB_END or at the section's end.
  for (uint64_t p = hb.begin; InBounds(hb.end, p, 8);) {
    const uint32_t id = doc.U32(p), size = doc.U32(p + 4);
    if (id == HB_END) break;
    std::printf(" %X(%u)", id, size);
    // The size is widened to 64 bits before the sum, so a very large value moves p past the end
    // instead of wrapping back. A block of size 12 moves p by 20.
    p += 8 + uint64_t{size};
  }
  std::printf("\n");
  return kOk;
}

// Uses the same check as loading, but needs only its verdict: the bytes that come back are
// dropped, and no Document is built.
int Validate(const Args& args) {
  std::string problem;
  const auto parsed = ParseArgs(args, {.with_value = {}, .flags = {}, .positional = 1, .required = {}}, &problem);
  if (!parsed) return UsageError("validate", problem);
  std::string reason;
  if (!CheckDocumentFile(parsed->positional[0], &reason)) return Refuse(reason);
  std::printf("ok\n");
  return kOk;
}

}  // namespace

MDFTOOL_COMMAND("info", "FILE", Info);
MDFTOOL_COMMAND("validate", "FILE", Validate);

}  // namespace mdftool
