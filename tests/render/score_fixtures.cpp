#include "tests/render/score_fixtures.h"

#include "core/doc/format.h"

namespace melodar::render::fixtures {

using testing::DocBuilder;
using testing::HeaderBlocksBuilder;
using testing::StreamBuilder;

Bytes PrintBlock(std::initializer_list<int> parts, uint32_t measures_per_system, uint8_t title_switch,
                 uint8_t page_number_switch, uint8_t measure_number_switch) {
  Bytes b(30, 0);
  for (int p : parts) b[static_cast<size_t>(p - 1)] = 1;
  b[0x10] = title_switch;
  b[0x11] = 1;
  b[0x12] = page_number_switch;
  b[0x13] = measure_number_switch;
  b[0x14] = 3;
  b[0x15] = static_cast<uint8_t>(measures_per_system);
  b[0x19] = 0;
  b[0x1A] = 2;
  return b;
}

namespace {

Bytes Blocks(const Bytes& print) { return HeaderBlocksBuilder().Add(doc::HB_PRINT_SETTINGS, print).bytes(); }

}  // namespace

Bytes OneStaff() {
  StreamBuilder s;
  s.Clef(0).Key(2, 1).Time(4, 4);
  const int lengths[] = {128, 96, 32, 64, 16, 16, 32, 48, 16, 8, 8, 4, 4, 8, 32, 24, 8, 32, 128};
  int in_measure = 0;
  for (int len : lengths) {
    s.R(len);
    in_measure += len;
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
  upper.Raw({doc::EV_BRACE, 2, 0}).Bar(0x01).Clef(0).Key(3, 2).Time(3, 4);
  lower.Bar(0x03).Clef(6).Key(3, 2).Time(3, 4);
  for (int m = 0; m < 8; ++m) {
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
  s.Raw({doc::EV_KEY_SIGNATURE, 3, 2}).Raw({doc::EV_KEY_ACCIDENTAL, 64, 2}).Raw({doc::EV_KEY_ACCIDENTAL, 67, 2})
      .Raw({doc::EV_KEY_ACCIDENTAL, 63, 2});
  s.Time(6, 8).R(48).R(48).Bar();
  s.Time(12, 8).R(96).R(96).Bar();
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
  for (uint8_t k : kinds) s.R(64).Bar(k);
  s.Bar(0x5C).R(128).Bar(0x04).R(128).Bar(0x50).End();
  return DocBuilder()
      .Staff(1, s)
      .EntryHeight(1, 1, 0, 60, 12)
      .HeaderBlocks(Blocks(PrintBlock({1}, 3)))
      .Build();
}

Bytes LargeScore(int parts, int measures) {
  DocBuilder b;
  std::vector<int> printed;
  for (int p = 1; p <= parts; ++p) {
    StreamBuilder s;
    s.Clef(p % 2 ? 0 : 6).Key(static_cast<uint8_t>(p % 5), 1).Time(4, 4);
    for (int m = 0; m < measures; ++m) s.R(32).R(16).R(16).R(64).Bar(m + 1 == measures ? 0x50 : 0x40);
    s.End();
    b.Staff(p, s).EntryHeight(p, 1, 0, 56, 10);
  }
  Bytes print(30, 0);
  for (int p = 1; p <= parts; ++p) print[static_cast<size_t>(p - 1)] = 1;
  print[0x11] = 1;
  print[0x13] = 1;
  print[0x14] = 3;
  print[0x15] = 4;
  return b.HeaderBlocks(Blocks(print)).Build();
}

}  // namespace melodar::render::fixtures
