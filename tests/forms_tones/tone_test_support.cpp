/*
 * Builds documents for the tone tests and reads them back. BuildPart turns absolute ticks into
 * deltas and stores them with a staff and a channel set-up tone; Events and EndTick add the deltas
 * up again, and SetupTone reads the set-up. These readers look at the fixture's current document,
 * so edits made after BuildPart show in them.
 */
#include "tests/forms_tones/tone_test_support.h"

#include "core/doc/directory.h"
#include "core/doc/song_header.h"
#include "core/doc/timed_stream.h"
#include "platform/text/text_codec.h"

namespace melodar::forms {

std::string Utf8(std::string_view cp932) {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  return codec.DecodeToUtf8(cp932);
}

std::string Trimmed(std::string_view cp932) {
  std::string s = Utf8(cp932);
  for (;;) {
    // One space goes per pass, so mixed runs of both kinds are removed; U+3000 takes three bytes
    // in UTF-8.
    if (!s.empty() && s.back() == ' ') s.pop_back();
    else if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\u3000") == 0) s.resize(s.size() - 3);
    else return s;
  }
}

std::string Cp932(std::string_view utf8) {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  return codec.EncodeUtf8(utf8).bytes;
}

void ToneFixture::BuildPart(uint8_t sound_module, int channel, const std::vector<TimedEvent>& events,
                            uint32_t end_tick, int measures, Tone start, uint16_t staff_type,
                            uint8_t measure_offset) {
  testing::TimedStreamBuilder timed;
  uint32_t last = 0;
  for (const auto& e : events) {
    // Ticks 768, 768, 1152 become deltas 768, 0, 384. Ticks must not decrease, or the unsigned
    // subtraction wraps to a huge delta.
    timed.Event(e.tick - last, e.event);
    last = e.tick;
  }
  timed.EndAt(end_tick - last);
  testing::StreamBuilder staff;
  staff.Time(4, 4);
  for (int m = 0; m < measures; ++m) staff.R(128).Bar();
  staff.End();
  // Set-up entries are 8 bytes apart, so channel 9 starts 72 bytes in. They count channels from 0,
  // while the events and staff below take channel + 1.
  const uint32_t setup = doc::sh::kChannelSetup + 8 * static_cast<uint32_t>(channel);
  testing::DocBuilder b;
  b.SongHeaderByte(doc::sh::kSoundModule, sound_module)
      .SongHeaderByte(doc::sh::kMeasureNumberOffset, measure_offset)
      .SongHeaderByte(setup + doc::kSetupProgram, start.program)
      .SongHeaderByte(setup + doc::kSetupBankMsb, start.bank_msb)
      .SongHeaderByte(setup + doc::kSetupBankLsb, start.bank_lsb)
      .ChannelEvents(channel + 1, timed.bytes())
      .Staff(channel + 1, staff, staff_type);
  Build(b);
}

std::vector<TimedEvent> ToneFixture::Events(int channel) const {
  std::vector<TimedEvent> out;
  const doc::StreamView s = doc::EntryStream(document, doc::DirEntryAddress(channel + 1, 0, 0));
  uint32_t tick = 0;
  doc::Pos p = s.begin();
  while (auto r = doc::ReadTimedRecord(s, p)) {
    tick += r->delta;
    if (r->end_of_track) break;
    out.push_back({tick, testing::Bytes(s.bytes().begin() + r->event, s.bytes().begin() + r->next)});
    p = r->next;
  }
  return out;
}

uint32_t ToneFixture::EndTick(int channel) const {
  const doc::StreamView s = doc::EntryStream(document, doc::DirEntryAddress(channel + 1, 0, 0));
  uint32_t tick = 0;
  doc::Pos p = s.begin();
  while (auto r = doc::ReadTimedRecord(s, p)) {
    tick += r->delta;
    // The end mark's own delta is already added: 480 plus 1046 gives 1526.
    if (r->end_of_track) return tick;
    p = r->next;
  }
  // Without an end mark this is the last record's tick, or 0 if there are no records.
  return tick;
}

Tone ToneFixture::SetupTone(int channel) const {
  const doc::PartProgram p = doc::GetPartProgram(document, channel + 1);
  return {p.program, p.bank_msb, p.bank_lsb};
}

}  // namespace melodar::forms
