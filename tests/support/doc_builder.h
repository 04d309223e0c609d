// Fixture builders: score documents, event streams and header-block lists stated in a few lines.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/format.h"
#include "core/doc/section.h"

namespace melodar::testing {

using Bytes = std::vector<uint8_t>;

// Score event streams. Each call appends one event; End() appends EV_END.
class StreamBuilder {
 public:
  StreamBuilder& Raw(std::initializer_list<uint8_t> b);
  StreamBuilder& Raw(const Bytes& b);
  StreamBuilder& Clef(uint8_t kind, uint8_t nudge = 0x40);
  StreamBuilder& Time(uint8_t numerator, uint8_t denominator);
  // EV_KEY_SIGNATURE and its accidentals at the treble-clef steps of the kind's order.
  StreamBuilder& Key(uint8_t count, uint8_t kind);
  StreamBuilder& Note(uint8_t step, uint8_t flags = 0, uint8_t attr = 0);
  StreamBuilder& NoteWithPerf(uint8_t step, uint8_t velocity, uint16_t gate, int offset);
  StreamBuilder& PercNote(uint8_t step, uint8_t head = 0);
  StreamBuilder& TabNote(uint8_t string_line, uint8_t fret, uint8_t flags = 0);
  StreamBuilder& TupletNote(uint8_t step, uint8_t flags = 0);
  StreamBuilder& Rest(uint8_t kind = 0);
  StreamBuilder& TupletRest(uint8_t kind = 0);
  StreamBuilder& Step(int length, int shown = 0);
  StreamBuilder& TupletStep(int nominal, int count);
  StreamBuilder& TupletEnd(int span);
  StreamBuilder& Bar(uint8_t kind = 0x40, uint8_t flags = 0);
  // Convenience: a note and its step.
  StreamBuilder& N(uint8_t step, int length) { return Note(step).Step(length); }
  StreamBuilder& R(int length) { return Rest().Step(length); }
  StreamBuilder& End();
  const Bytes& bytes() const { return b_; }
  operator Bytes() const { return b_; }

 private:
  Bytes b_;
};

// A stream's bytes seen as one section at offset 0: a walk that left it would read past the
// vector's end, which the sanitizer reports.
inline doc::StreamView ViewOf(const Bytes& b) { return doc::StreamView(b, doc::Section{0, static_cast<doc::Pos>(b.size())}); }

// The two bytes of a step length as stored (length - 1, bit 7 in the next byte).
std::array<uint8_t, 2> EncodeLength(int length);

// A header-block list: records {u32 id, u32 size, data}; bytes() adds the end record.
class HeaderBlocksBuilder {
 public:
  HeaderBlocksBuilder& Add(uint32_t id, const Bytes& data);
  Bytes bytes() const;

 private:
  Bytes b_;
};

// A timed event stream: Event() appends {delta, bytes}; bytes() adds the end of track.
class TimedStreamBuilder {
 public:
  TimedStreamBuilder& Event(uint32_t delta, const Bytes& event);
  TimedStreamBuilder& EndAt(uint32_t delta);  // the delta in front of FF 2F 00
  Bytes bytes() const;

 private:
  Bytes b_;
  uint32_t end_delta_ = 0;
};
Bytes EncodeDelta(uint32_t v);

// The song header a new document gets.
std::array<uint8_t, doc::kSongHeaderSize> DefaultSongHeader();

// A whole document. By default: the default song header, empty system-exclusive and tempo
// streams, an empty header-block list, and for every part an empty channel-event stream in row 0
// and an empty five-line staff in row 1; every other entry empty.
class DocBuilder {
 public:
  DocBuilder();
  DocBuilder& Title(const std::string& bytes);
  DocBuilder& Magic(const std::string& magic);
  DocBuilder& Section(int group, int row, int column, uint16_t type, const Bytes& content);
  DocBuilder& Staff(int part, const Bytes& stream, uint16_t type = doc::SEC_STAFF_FIVE_LINE, int row = 1, int column = 0);
  DocBuilder& EntryHeight(int group, int row, int column, int16_t height, uint16_t gap = 0);
  DocBuilder& SongHeaderByte(uint32_t offset, uint8_t value);
  DocBuilder& HeaderBlocks(const Bytes& list);
  DocBuilder& Sysex(const Bytes& stream);
  DocBuilder& Tempo(const Bytes& stream);
  DocBuilder& ChannelEvents(int part, const Bytes& stream);

  Bytes Build() const;
  // Builds into a document's image.
  void BuildInto(doc::Document& doc) const;

  // Offset of an entry's section in the built bytes.
  static uint32_t SectionOffset(const Bytes& built, int group, int row, int column);

 private:
  struct Entry {
    uint16_t type = doc::SEC_EMPTY;
    int16_t height = 0;
    uint16_t gap = 0;
    Bytes content{0xFF};
  };
  Entry& At(int group, int row, int column);
  std::string magic_;
  std::array<uint8_t, doc::kTitleSize> title_{};
  std::vector<Entry> entries_;
};

}  // namespace melodar::testing
