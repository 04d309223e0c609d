/*
 * Assembles small scores in memory as finished document bytes. Each builder writes one event
 * stream per staff, then hands the streams to a DocBuilder with entry heights and a print-settings
 * block; the scores with beams add a meter table as a second header block. Lengths count 128 to a
 * whole note, so a quarter is 32 and a 3/4 measure is 96. Within a stream order matters: notes
 * pile up in one column until a Step gives them their length, and marks are written ahead of the
 * column they belong to. The builders share no state.
 */
#include "tests/render/score_fixtures.h"

#include <utility>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/header_blocks.h"

namespace melodar::render::fixtures {

using testing::DocBuilder;
using testing::HeaderBlocksBuilder;
using testing::StreamBuilder;

// Part p sets byte p - 1, so {1, 2} sets bytes 0 and 1. The settings begin at 0x10 and are written
// after the part flags, so part numbers must stay within 1 to 16: part 17 would land on the title
// switch and be overwritten.
Bytes PrintBlock(std::initializer_list<int> parts, uint32_t measures_per_system, uint8_t title_switch,
                 uint8_t page_number_switch, uint8_t measure_number_switch) {
  Bytes b(30, 0);
  for (int p : parts) b[static_cast<size_t>(p - 1)] = 1;
  b[0x10] = title_switch;
  b[0x11] = 1;
  b[0x12] = page_number_switch;
  b[0x13] = measure_number_switch;
  b[0x14] = 3;
  // Only one byte is kept, so the value must stay below 256; 256 itself would be stored as 0.
  b[0x15] = static_cast<uint8_t>(measures_per_system);
  b[0x19] = 0;
  b[0x1A] = 2;
  return b;
}

namespace {

// For scores that need the print settings alone; those with a meter table chain both blocks on a
// HeaderBlocksBuilder themselves.
Bytes Blocks(const Bytes& print) { return HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, print).bytes(); }

}  // namespace

Bytes OneStaff() {
  StreamBuilder s;
  s.Clef(0).Key(2, 1).Time(4, 4);
  // The lengths are ordered so that running totals reach 128 at the intended bar lines: 128, then
  // 96 + 32, then 64 + 16 + 16 + 32, and so on. Inserting a value moves the bar lines after it.
  const int lengths[] = {128, 96, 32, 64, 16, 16, 32, 48, 16, 8, 8, 4, 4, 8, 32, 24, 8, 32, 128};
  int in_measure = 0;
  for (int len : lengths) {
    s.R(len);
    in_measure += len;
    // The comparison has to be >= because the last group steps over the limit: 24 + 8 + 32 + 128 =
    // 192. An equality test would leave that group without a bar line.
    if (in_measure >= 128) {
      s.Bar();
      in_measure = 0;
    }
  }
  s.Rest().Step(128, 0).Raw({});  // one more measure
  s.Bar(0x50).End();
  return DocBuilder()
      .Title("One staff")
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 60, 12)
      .HeaderBlocks(Blocks(PrintBlock({1}, 3, 0, 0, 0)))
      .Build();
}

Bytes GrandStaff() {
  StreamBuilder upper, lower;
  // The two staves differ in the low bits of their bar codes, 1 on the upper and 3 on the lower,
  // here and in the loop below. Change the codes in pairs, or the joined bar lines no longer
  // match.
  upper.Raw({doc::EV_BRACE, 2, 0}).Bar(0x01).Clef(0).Key(3, 2).Time(3, 4);
  lower.Bar(0x03).Clef(6).Key(3, 2).Time(3, 4);
  for (int m = 0; m < 8; ++m) {
    // Both staves must fill the same time before their bar lines: 32 + 64 above equals 96 below,
    // three quarters.
    upper.R(32).R(64);
    lower.R(96);
    upper.Bar(m == 7 ? 0x51 : 0x41);
    lower.Bar(m == 7 ? 0x53 : 0x43);
  }
  upper.End();
  lower.End();
  return DocBuilder()
      .Staff(1, upper)
      .Staff(1, lower, doc::SEC_STAFF_FIVE_LINE, 2, 0)
      .EntryHeight(1, 1, 0, 56, 14)
      .EntryHeight(1, 2, 0, 56, 8)
      .HeaderBlocks(Blocks(PrintBlock({1}, 4)))
      .Build();
}

Bytes KeyAndTimeChanges() {
  StreamBuilder s;
  s.Clef(0).Key(4, 1).Time(3, 4).R(96).Bar();
  // The key change is written as raw events so that each accidental carries its own position. The
  // 3 in the signature matches the three accidental events that follow it.
  s.Raw({doc::EV_KEY_SIGNATURE, 3, 2}).Raw({doc::EV_KEY_ACCIDENTAL, 64, 2}).Raw({doc::EV_KEY_ACCIDENTAL, 67, 2})
      .Raw({doc::EV_KEY_ACCIDENTAL, 63, 2});
  // Each measure is filled to its new time: 6/8 is 6 x 16 = 96 and 12/8 is 12 x 16 = 192. The two
  // symbol times further down have numerator 0 and hold 128, and 5/4 holds 160.
  s.Time(6, 8).R(48).R(48).Bar();
  s.Time(12, 8).R(96).R(96).Bar();
  // The clef change stands between two halves, away from any bar line, so it needs room inside the
  // measure.
  s.R(64).Clef(14).R(64).Bar();
  s.Clef(6).Time(0, 1).R(64).R(64).Bar();
  s.Time(0, 0).R(64).R(64).Bar();
  s.Clef(3).Time(5, 4).R(128).R(32).Bar(0x50).End();
  return DocBuilder()
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 60, 12)
      .HeaderBlocks(Blocks(PrintBlock({1}, 3)))
      .Build();
}

Bytes EveryBarLine() {
  StreamBuilder s;
  s.Bar(0x00).Clef(0).Time(4, 4);
  const uint8_t kinds[] = {0x40, 0x48, 0x58, 0x60, 0x68, 0x44, 0x4C, 0x6C, 0x70, 0x74, 0x78, 0x7C, 0x64, 0x54, 0x40};
  // Each form closes a half rest, less than the 4/4 time asks for, so here the bar event ends the
  // measure and not the count of beats.
  for (uint8_t k : kinds) s.R(64).Bar(k);
  // 0x5C comes straight after the loop's last 0x40 with no rest between, so two bar lines meet at
  // the same time position.
  s.Bar(0x5C).R(128).Bar(0x04).R(128).Bar(0x50).End();
  return DocBuilder()
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 60, 12)
      .HeaderBlocks(Blocks(PrintBlock({1}, 3)))
      .Build();
}

// Builds the same rests in each part, with clefs alternating between odd and even parts and the
// key count running 1, 2, 3, 4, 0. With no measures a staff holds only its clef, key, time and
// end.
Bytes LargeScore(int parts, int measures) {
  DocBuilder b;
  std::vector<int> printed;
  for (int p = 1; p <= parts; ++p) {
    StreamBuilder s;
    s.Clef(p % 2 ? 0 : 6).Key(static_cast<uint8_t>(p % 5), 1).Time(4, 4);
    // One measure is 32 + 16 + 16 + 64 = 128, and 0x50 replaces 0x40 on the last bar line only.
    for (int m = 0; m < measures; ++m) s.R(32).R(16).R(16).R(64).Bar(m + 1 == measures ? 0x50 : 0x40);
    s.End();
    b.Staff(p, s).EntryHeight(p, 1, 0, 56, 10);
  }
  // PrintBlock takes an initializer_list, which cannot be filled from a part count known only at
  // run time, so the block is written out here with the same byte positions. Bytes not set below
  // stay 0.
  Bytes print(30, 0);
  for (int p = 1; p <= parts; ++p) print[static_cast<size_t>(p - 1)] = 1;
  print[0x11] = 1;
  print[0x13] = 1;
  print[0x14] = 3;
  print[0x15] = 4;
  return b.HeaderBlocks(Blocks(print)).Build();
}

namespace {

using doc::ACC_FLAT;
using doc::ACC_NATURAL;
using doc::ACC_SHARP;

// Sets up part 1 with the stream, the print settings and the meter table, and returns the builder
// before Build so that a caller can still add to it.
DocBuilder NotesDoc(const char* title, const StreamBuilder& s, uint32_t per_system) {
  DocBuilder b;
  b.Title(title).Staff(1, s).EntryHeight(1, 1, 0, 60, 12);
  b.HeaderBlocks(HeaderBlocksBuilder()
                     .Add(doc::HB_PRINT_SETTINGS, PrintBlock({1}, per_system, 0, 0, 0))
                     .Add(doc::HB_METER_TABLE, MeterTable())
                     .bytes());
  return b;
}

}  // namespace

// Meter records grouping every beat of up to four beats, longer measures as one group.
Bytes MeterTable() {
  // Records follow one another without an index, ordered by denominator and then numerator, so a
  // record's place is its only identity. The groups give 4 + 8 + 16 + 32 = 60 records, which
  // kMeterTableSize must hold; 3/4 is number 6 counting from 0, after the four records for halves
  // and two for quarters.
  Bytes t(doc::kMeterTableSize, 0);
  const struct {
    int denominator, numerators;
  } groups[] = {{2, 4}, {4, 8}, {8, 16}, {16, 32}};
  size_t at = 0;
  for (const auto& g : groups) {
    const int beat = 128 / g.denominator;
    for (int n = 1; n <= g.numerators; ++n, at += doc::kMeterRecordSize) {
      // A record holds the measure length, a zero, then the end of each beat group. 3/4 gives 96,
      // 0, 32, 64, 96; 6/8 has more than four beats and gives 96, 0, 96. The longest record has
      // six words, so kMeterRecordSize must be at least 12 bytes to keep neighbours apart.
      std::vector<int> words = {beat * n, 0};
      for (int b = 1; b <= n && n <= 4; ++b) words.push_back(beat * b);
      if (n > 4) words.push_back(beat * n);
      for (size_t w = 0; w < words.size(); ++w) {
        // Words are stored low byte first. The high byte is needed: 8/4 lasts 256 and is stored as
        // 0x00, 0x01.
        t[at + 2 * w] = static_cast<uint8_t>(words[w] & 0xFF);
        t[at + 2 * w + 1] = static_cast<uint8_t>(words[w] >> 8);
      }
    }
  }
  return t;
}

Bytes ScaleAndChords() {
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  // C major up from middle C with chromatic notes, then down.
  const struct {
    uint8_t step, acc;
  } scale[] = {{0x3A, 0}, {0x3B, ACC_SHARP}, {0x3C, 0}, {0x3D, ACC_SHARP}, {0x3E, 0}, {0x3F, ACC_FLAT},
               {0x40, ACC_NATURAL}, {0x41, 0}, {0x41, ACC_SHARP}, {0x40, ACC_FLAT}, {0x3F, 0}, {0x3E, ACC_FLAT}};
  int n = 0;
  for (const auto& q : scale) {
    s.Note(q.step, q.acc).Step(32);
    // Four quarters of 32 fill a measure, so the twelve notes make three measures and the chords
    // begin on a fresh one.
    if (++n % 4 == 0) s.Bar();
  }
  // Chords: a triad with ledger lines below, seconds with stems up and down, high ledger lines.
  s.Note(0x36).Note(0x38).Note(0x3A, ACC_SHARP).Step(64);
  // Steps one apart, such as 0x3D and 0x3E, form a second, whose heads cannot share one side of
  // the stem. Both chords last 64 and together fill the measure.
  s.Note(0x3D).Note(0x3E).Note(0x40).Step(64).Bar();
  s.Note(0x40).Note(0x41, ACC_SHARP).Note(0x42).Step(32);
  s.Note(0x46).Note(0x48).Note(0x4A, ACC_FLAT).Step(32);
  s.Note(0x3C, ACC_SHARP).Note(0x3E, ACC_SHARP).Note(0x40, ACC_SHARP).Step(48);
  s.Note(0x40).Step(16).Bar();
  s.Note(0x34).Note(0x3A).Step(128).Bar();
  s.Note(0x4B).Note(0x4D).Step(96).Note(0x3C).Note(0x3D).Step(32).Bar(0x50).End();
  return NotesDoc("Scale and chords", s, 4).Build();
}

Bytes Beams() {
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  const uint8_t up[] = {0x3C, 0x3E, 0x40, 0x3E, 0x3D, 0x3F, 0x41, 0x42};
  for (uint8_t st : up) s.N(st, 16);
  s.Bar();
  const uint8_t run[] = {0x44, 0x43, 0x42, 0x41, 0x40, 0x41, 0x42, 0x43};
  for (uint8_t st : run) s.N(st, 8);
  // The sixteenths above take 8 x 8 = 64, and the dotted pairs 24 + 8 + 24 + 8 take the other 64.
  s.N(0x3C, 24).N(0x3E, 8).N(0x46, 24).N(0x45, 8).Bar();
  // The rest leaves one eighth standing apart from the two after it. The measure adds up as 4 x
  // 16, then 8 x 4, then 32, which is 128.
  s.N(0x3D, 16).R(16).N(0x3F, 16).N(0x41, 16);
  for (uint8_t st : up) s.N(st, 4);
  s.N(0x3C, 32).Bar();
  s.N(0x40, 16).R(16).N(0x3B, 8).R(8).N(0x45, 4).N(0x44, 4).N(0x43, 8).N(0x45, 64).Bar(0x50).End();
  return NotesDoc("Beams", s, 4).Build();
}

Bytes TiesAndTuplets() {
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  // A tie is a start flag on one note and an end flag on the same step in a later column; changing
  // one step without the other breaks the pair.
  s.Note(0x3E, doc::NOTE_TIE_START).Step(32).Note(0x3E, doc::NOTE_TIE_END).Step(32);
  s.Note(0x42, doc::NOTE_TIE_START).Note(0x44, doc::NOTE_TIE_START).Step(64).Bar();
  s.Note(0x42, doc::NOTE_TIE_END).Note(0x44, doc::NOTE_TIE_END).Step(32);
  // TupletStep takes the written length and TupletEnd the time the group really fills: three
  // eighths of 16 would be 48 but count as 32. Measure totals must use the second number.
  for (uint8_t st : {0x3C, 0x3E, 0x40}) s.TupletNote(st).TupletStep(16, 3);
  s.TupletEnd(32);
  for (uint8_t st : {0x45, 0x44, 0x43}) s.TupletNote(st).TupletStep(16, 3);
  s.TupletEnd(32);
  s.TupletRest().TupletStep(16, 3).TupletNote(0x3F).TupletStep(16, 3).TupletNote(0x41).TupletStep(16, 3);
  s.TupletEnd(32).Bar();
  for (uint8_t st : {0x3C, 0x3D, 0x3E}) s.TupletNote(st).TupletStep(32, 3);
  s.TupletEnd(64);
  // With three measures per system this tie starts in the last measure of the first system and
  // ends in the next one.
  s.N(0x40, 32).Note(0x3D, doc::NOTE_TIE_START).Step(32).Bar();
  s.Note(0x3D, doc::NOTE_TIE_END).Step(64).Note(0x3F, doc::NOTE_TIE_START).Step(64).Bar();
  s.Note(0x3F, doc::NOTE_TIE_END).Step(128).Bar(0x50).End();
  return NotesDoc("Ties and tuplets", s, 3).Build();
}

Bytes Tablature() {
  // A six-string staff: chords, beamed eighths and sixteenths, a dotted quarter, two-digit
  // frets, a tie, a half note (stem and oval) and a whole note (oval alone).
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  // The steps 0x3F to 0x44 stand for the six strings and the second argument is the fret, so a
  // chord may use each step once.
  s.TabNote(0x44, 0).TabNote(0x42, 2).TabNote(0x41, 2).Step(32);
  s.TabNote(0x43, 12).Step(16).TabNote(0x42, 10).Step(16);
  s.TabNote(0x3F, 3).Step(8).TabNote(0x40, 2).Step(8).TabNote(0x41, 0).Step(8).TabNote(0x42, 1).Step(8);
  s.TabNote(0x44, 7, doc::NOTE_TIE_START).Step(32).Bar();
  s.TabNote(0x44, 7, doc::NOTE_TIE_END).Step(48).TabNote(0x43, 5).Step(16).TabNote(0x44, 3).TabNote(0x42, 4).Step(64).Bar();
  s.TabNote(0x44, 0).TabNote(0x43, 1).TabNote(0x41, 2).TabNote(0x3F, 3).Step(128).Bar();
  s.TabNote(0x40, 5).Step(64).R(32).TabNote(0x3F, 15).Step(16).TabNote(0x40, 17).Step(16).Bar(0x50).End();
  DocBuilder b;
  b.Title("Tablature").Staff(1, s, 0x3006).EntryHeight(1, 1, 0, 70, 14);
  b.HeaderBlocks(HeaderBlocksBuilder()
                     .Add(doc::HB_PRINT_SETTINGS, PrintBlock({1}, 4, 0, 0, 0))
                     .Add(doc::HB_METER_TABLE, MeterTable())
                     .bytes());
  return b.Build();
}

Bytes SplitBeamsAndTremolos() {
  // A treble and a bass staff: beams split between notes on either staff and across the middle
  // line under stem modes 3-5; tremolos on one stem and between two columns.
  StreamBuilder upper, lower;
  // Passed as the attribute argument of Note, so a note on the other staff is still written in the
  // upper stream and shares its time and beam.
  constexpr uint8_t kDown = 0x40;  // NoteAttr: on the staff one row down
  upper.Raw({doc::EV_BRACE, 2, 0}).Clef(0).Time(4, 4).Raw({doc::EV_STEM_MODE, 3});
  lower.Clef(6).Time(4, 4);
  // Own staff and the staff below, first column above.
  upper.N(0x40, 16).Note(0x3E, 0, kDown).Step(16).N(0x42, 16).Note(0x3C, 0, kDown).Step(16);
  // Across the middle line on the own staff: low, high, low, high.
  upper.N(0x3A, 8).N(0x4A, 8).N(0x3B, 8).N(0x49, 8).N(0x3C, 8).N(0x48, 8).N(0x3D, 8).N(0x47, 8).Bar();
  // The lower staff rests through each measure but still needs its own bar line, so that both
  // streams have the same number of measures.
  lower.R(128).Bar();
  // A stem mode is written once ahead of the notes it covers. Modes 4 and 5 each get four eighths,
  // 64 units, starting from opposite sides of the middle line.
  upper.Raw({doc::EV_STEM_MODE, 4}).N(0x3A, 16).N(0x4A, 16).N(0x3A, 16).N(0x4A, 16);
  upper.Raw({doc::EV_STEM_MODE, 5}).N(0x4A, 16).N(0x3A, 16).N(0x4A, 16).N(0x3A, 16).Bar();
  lower.R(128).Bar();
  // Returns to mode 0 so that the tremolo stems below do not come under mode 5.
  upper.Raw({doc::EV_STEM_MODE, 0});
  // The ornament goes in front of its notes. The call with 2 is followed by a single column, while
  // 8, 9 and 10 are each followed by two columns of equal length: 16, 32 and 64.
  const auto tremolo = [&](uint8_t b2) { upper.Raw({doc::EV_NOTE_ORNAMENT, 2, b2, 0, 0x40, 0x40}); };
  tremolo(2);
  upper.N(0x3E, 32);
  tremolo(8);
  upper.N(0x3C, 16).N(0x40, 16);
  tremolo(9);
  upper.N(0x42, 32).N(0x40, 32).Bar();
  lower.R(128).Bar();
  tremolo(10);
  upper.Note(0x3C).Note(0x40).Step(64).Note(0x3E).Note(0x42).Step(64).Bar(0x50).End();
  lower.R(128).Bar(0x50).End();
  DocBuilder b;
  b.Title("Split beams and tremolos").Staff(1, upper).Staff(1, lower, doc::SEC_STAFF_FIVE_LINE, 2, 0);
  b.EntryHeight(1, 1, 0, 56, 14).EntryHeight(1, 2, 0, 56, 8);
  b.HeaderBlocks(HeaderBlocksBuilder()
                     .Add(doc::HB_PRINT_SETTINGS, PrintBlock({1}, 2, 0, 0, 0))
                     .Add(doc::HB_METER_TABLE, MeterTable())
                     .bytes());
  return b.Build();
}

Bytes FlagsAndArpeggios() {
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  // A layout setting of kind 3 ends the beam group: every note keeps its own flags.
  const auto alone = [&](uint8_t step, int length) { s.N(step, length).Raw({doc::EV_LAYOUT_SETTING, 3, 0}); };
  for (int length : {16, 8}) {
    alone(0x3C, length);
    alone(0x44, length);
  }
  s.R(16).R(64).Bar();
  // A dotted rest after each short note keeps its flags clear of the next column.
  for (const auto& [length, rest] : {std::pair{4, 12}, std::pair{2, 6}, std::pair{1, 7}}) {
    for (uint8_t step : {0x3C, 0x44}) {
      alone(step, length);
      s.R(rest);
    }
  }
  s.R(64).Bar();
  // Second written values: a quarter column shown with eighth and sixteenth stems as well.
  s.Note(0x3E).Note(0x40).Step(32, 16).Note(0x42).Note(0x44).Step(32, 8);
  s.Note(0x3C).Step(32, 4).Note(0x46).Step(32, 16).Bar();
  // Grace notes before, on and after the beat.
  const auto grace = [&](uint8_t step, uint8_t form, uint8_t value) {
    s.Raw({doc::EV_GRACE_NOTE, step, 0, 0, form, value});
  };
  grace(0x42, 0, 0x0F);
  s.N(0x3E, 32);
  grace(0x40, 1, 0x0F);
  s.N(0x3C, 32);
  grace(0x45, 1, 0x1F);
  s.N(0x41, 32);
  s.Note(0x40);
  grace(0x43, 4, 0x0F);
  s.Step(32).Bar();
  // Arpeggios: plain, arrow up and arrow down over the whole staff, then over two notes.
  const auto arpeggio = [&](uint8_t form) { s.Raw({doc::EV_NOTE_ORNAMENT, 0, form, 0, 0x40, 0x40}); };
  for (uint8_t form : {0, 1, 2}) {
    arpeggio(form);
    s.Note(0x3C).Note(0x40).Note(0x44).Step(32);
  }
  arpeggio(0);
  s.Note(0x3E).Note(0x40).Step(32).Bar();
  for (uint8_t form : {1, 2}) {
    arpeggio(form);
    s.Note(0x41).Note(0x43, doc::ACC_SHARP).Step(32);
  }
  arpeggio(0);
  s.Note(0x38).Note(0x3A).Note(0x3C).Note(0x48).Step(64).Bar(0x50).End();
  // Percussion notes with the open and the accent mark at the stem end, flagged and not.
  StreamBuilder perc;
  perc.Clef(0).Time(4, 4);
  for (uint8_t row : {1, 2}) {
    perc.PercNote(0x3E, row).Step(16).Raw({doc::EV_LAYOUT_SETTING, 3, 0}).PercNote(0x46, row).Step(16);
    perc.PercNote(0x3E, row).Step(32).PercNote(0x46, row).Step(64);
    perc.Bar();
  }
  // Four measures of rest bring the second part to six, the number the first part has.
  for (int m = 0; m < 4; ++m) perc.R(128).Bar(m == 3 ? 0x50 : 0x40);
  perc.End();
  DocBuilder b;
  b.Title("Flags and arpeggios").Staff(1, s).EntryHeight(1, 1, 0, 70, 20);
  b.Staff(2, perc, doc::SEC_STAFF_PERC_FIVE_LINE).EntryHeight(2, 1, 0, 60, 20);
  b.HeaderBlocks(HeaderBlocksBuilder()
                     .Add(doc::HB_PRINT_SETTINGS, PrintBlock({1, 2}, 2, 0, 0, 0))
                     .Add(doc::HB_METER_TABLE, MeterTable())
                     .bytes());
  return b.Build();
}

// --- marks ----------------------------------------------------------------------------------

namespace {

Bytes Mark(uint8_t code, uint8_t b1) { return {code, b1, 0x40, 0x40}; }
// The span is split into two 7-bit bytes, low part first, which keeps data bytes below 0x80: 96
// becomes 0x60, 0 and 128 becomes 0, 1. The largest span that fits is 16383.
Bytes SpanMark(uint8_t code, int span, uint8_t b3, uint8_t b4) {
  return {code, static_cast<uint8_t>(span & 0x7F), static_cast<uint8_t>(span >> 7), b3, b4, 2, 2, 0x40, 0x40, 0x40,
          0x40, 0x40};
}

}  // namespace

Bytes MarksPage() {
  StreamBuilder s;
  s.Clef(0).Time(4, 4);
  s.Raw({doc::EV_TEMPO, 0x1F, 0, 8, 0x40, 0x40});
  // Measure 1: p with a crescendo hairpin over four quarters, a slur over them.
  s.Raw(Mark(doc::EV_DYNAMIC, 0x04)).Raw(SpanMark(doc::EV_HAIRPIN, 96, 1, 0)).Raw(SpanMark(doc::EV_SLUR, 96, 0, 0));
  s.N(0x3C, 32).N(0x3E, 32).N(0x40, 32).N(0x42, 32).Bar();
  // Measure 2: accents, staccato and tenuto above, f and a closing hairpin.
  s.Raw(Mark(doc::EV_DYNAMIC, 0x07)).Raw(Mark(doc::EV_ARTICULATION, 0x00)).N(0x42, 32);
  s.Raw(Mark(doc::EV_ARTICULATION, 0x01)).N(0x41, 32);
  // Written at the third quarter, 64 units in, a span of 64 ends exactly at the bar line.
  s.Raw(SpanMark(doc::EV_HAIRPIN, 64, 1, 1)).Raw(Mark(doc::EV_DYNAMIC, 0x13)).N(0x40, 32);
  s.Raw(Mark(doc::EV_ARTICULATION, 0x42)).N(0x3F, 32).Bar();
  // Measure 3: a slur below across the bar line, pedal marks.
  s.Raw(Mark(doc::EV_PEDAL, 0)).Raw(SpanMark(doc::EV_SLUR, 128, 1, 2)).N(0x44, 64).N(0x43, 64).Bar();
  s.Raw(Mark(doc::EV_PEDAL, 1)).Raw(Mark(doc::EV_DYNAMIC, 0x45)).N(0x42, 64).N(0x40, 64).Bar();
  // Measure 5 on: fermatas above and below, sforzando, octave shift, mp.
  s.Raw(Mark(doc::EV_DYNAMIC, 0x21)).N(0x3E, 64).Raw(Mark(doc::EV_OCTAVE_SHIFT, 2)).N(0x40, 64).Bar();
  s.Raw(Mark(doc::EV_DYNAMIC, 0x05)).Raw(Mark(doc::EV_ARTICULATION, 0x08)).N(0x3C, 128).Bar();
  s.Raw(Mark(doc::EV_ARTICULATION, 0x49)).N(0x3C, 128).Bar(0x50).End();
  return DocBuilder()
      .Title("Marks")
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 80, 24)
      .SongHeaderByte(0x004, 120)
      .HeaderBlocks(Blocks(PrintBlock({1}, 4, 0, 0, 0)))
      .Build();
}

Bytes NavigationPage() {
  // In an opening event b2 is a set of passes, one bit each: 0x03 is passes 1 and 2, 0x04 is pass
  // 3. The closing event carries 0x40 in b3 and is written after the last note but before the bar
  // line.
  const auto volta = [](uint8_t b2, uint8_t b3) { return Bytes{doc::EV_REPEAT_CONTROL, 0, b2, b3, 0x40, 0x40}; };
  StreamBuilder s;
  s.Clef(0).Time(3, 4);
  s.Raw(Mark(doc::EV_NAV_MARK, 0x01)).N(0x40, 96).Bar(0x58);
  s.Raw({doc::EV_REHEARSAL_MARK, 1, 3, 0x40, 0x40}).N(0x42, 32).N(0x41, 32).N(0x40, 32).Bar();
  s.Raw({doc::EV_TEXT_MARK, 1, 1, 0x40, 0x40}).N(0x3E, 96).Bar();
  // A volta over passes 1 and 2 that crosses the system break, then an open one for pass 3.
  s.Raw(volta(0x03, 0)).N(0x3C, 96).Bar();
  s.N(0x3E, 96).Raw(volta(0, 0x40)).Bar(0x60);
  s.Raw(volta(0x04, 0)).N(0x40, 96).Raw(volta(1, 0x40)).Bar();
  s.Raw(Mark(doc::EV_NAV_MARK, 0x10)).N(0x42, 96).Bar();
  s.Raw(Mark(doc::EV_NAV_MARK, 0x02)).N(0x41, 96).Bar();
  s.Raw(Mark(doc::EV_NAV_MARK, 0x03)).Raw(Mark(doc::EV_NAV_MARK, 0x23)).N(0x44, 96).Bar(0x50).End();
  return DocBuilder()
      .Title("Navigation")
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 80, 30)
      .HeaderBlocks(Blocks(PrintBlock({1}, 4, 0, 0, 0)))
      .Build();
}

Bytes LyricsPage() {
  StreamBuilder s;
  s.Clef(0).Key(1, 1).Time(3, 4);
  const uint8_t melody[] = {0x3E, 0x40, 0x41, 0x42, 0x42, 0x41, 0x40, 0x3F, 0x40, 0x3E, 0x3C, 0x3E};
  for (size_t i = 0; i < std::size(melody); ++i) {
    s.N(melody[i], 32);
    // Twelve quarters in 3/4 make four measures, and the last one gets the closing bar line.
    if (i % 3 == 2) s.Bar(i + 1 == std::size(melody) ? 0x50 : 0x40);
  }
  s.End();
  // One item per slot: steps carry syllables, bar lines (and the header's clef, key and time) none.
  const std::string text = "\t\t\tA\tma\tzing\t\tgrace\thow\tsweet\t\tthe\tsound\tthat\t\tsaved\ta\twretch\t";
  Bytes lyric(text.begin(), text.end());
  lyric.push_back(0xFF);
  return DocBuilder()
      .Title("Lyrics")
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 60, 14)
      .Section(1, 5, 0, doc::SEC_LYRIC_LINE, lyric)
      .EntryHeight(1, 5, 0, 24, 4)
      .HeaderBlocks(Blocks(PrintBlock({1}, 4, 0, 0, 0)))
      .Build();
}

}  // namespace melodar::render::fixtures
