/*
 * Checks how note lengths split into written parts, how a tuplet's nominal span is rounded, and
 * two tables of tuplet spans. The split tests pin single values, then sweep 1 to 600, feeding each
 * dotted rest back in until nothing is left. The table tests go from the span rule to the exact
 * row order to the lookup. Table A holds compound rows followed by a copy of table B, so the two
 * can answer differently for one count and value.
 */
#include "core/doc/note_lengths.h"

#include <gtest/gtest.h>

#include <set>

#include "core/doc/tuplet_tables.h"

namespace melodar::doc {
namespace {

// The splits share a signature, so one table drives them through a function pointer.
// SplitPlainLengthNoWhole differs from the plain split above 128: 192 gives 64 first and leaves
// 128, which the next split takes in one piece. It also cuts 3 into 2 and 1, where the plain split
// keeps 3.
TEST(LengthSplits, Examples) {
  using Split = LengthSplit (*)(int);
  struct Case {
    const char* name;
    Split split;
    int length;
    LengthSplit expected;
  };
  const Case cases[] = {
      {"dotted 240", SplitDottedLength, 240, {224, 16}},
      {"dotted 1", SplitDottedLength, 1, {1, 0}},
      {"dotted 300", SplitDottedLength, 300, {256, 44}},
      {"dotted 7", SplitDottedLength, 7, {6, 1}},
      {"plain 3", SplitPlainLength, 3, {3, 0}},
      {"plain 4", SplitPlainLength, 4, {4, 0}},
      {"plain 96", SplitPlainLength, 96, {64, 32}},
      {"plain 257", SplitPlainLength, 257, {256, 1}},
      {"no whole 192", SplitPlainLengthNoWhole, 192, {64, 128}},
      {"no whole 128", SplitPlainLengthNoWhole, 128, {128, 0}},
      {"no whole 129", SplitPlainLengthNoWhole, 129, {64, 65}},
      {"no whole 1", SplitPlainLengthNoWhole, 1, {1, 0}},
      {"no whole 3", SplitPlainLengthNoWhole, 3, {2, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.split(c.length), c.expected) << c.name;
}

TEST(LengthSplits, RepeatedSplitsWriteOnlyTheirValues) {
  const std::set<int> plain = {256, 128, 64, 32, 16, 8, 4};
  const std::set<int> dotted = {256, 224, 192, 128, 112, 96, 64, 56, 48, 32, 28, 24, 16, 14, 12, 8, 6, 4, 2};
  for (int length = 1; length <= 600; ++length) {
    for (int rest = length; rest > 0;) {
      const LengthSplit s = SplitDottedLength(rest);
      // A part of 0 would leave the rest unchanged and the loop would not end, so this check
      // aborts the test.
      ASSERT_GT(s.part, 0);
      EXPECT_EQ(s.part + s.rest, rest);
      EXPECT_TRUE(dotted.count(s.part) || (rest < 2 && s.part == rest)) << length;
      rest = s.rest;
    }
    const LengthSplit p = SplitPlainLength(length);
    EXPECT_EQ(p.part + p.rest, length);
    EXPECT_TRUE(plain.count(p.part) || (length < 4 && p.part == length));
    // Asks for the largest power of two within the length: for 96 it must be 64, since 32 * 2 is
    // not above 96. From 512 on, twice 256 no longer exceeds the length, hence the second
    // condition.
    EXPECT_TRUE(p.part * 2 > length || p.part == 256);
  }
}

TEST(LengthSplits, StandardLongLengths) {
  int count = 0;
  // The count of ten and the ten values named below together rule out other lengths from 0 to 512.
  for (int l = 0; l <= 512; ++l) count += IsStandardLongLength(l);
  EXPECT_EQ(count, 10);
  for (int l : {256, 224, 192, 128, 112, 96, 64, 56, 48, 32}) EXPECT_TRUE(IsStandardLongLength(l)) << l;
  EXPECT_FALSE(IsStandardLongLength(16));
  EXPECT_FALSE(IsStandardLongLength(28));
}

TEST(TupletNominal, BucketsByQuotient) {
  struct Case { int span; int count; int bucket; int nominal; };
  // The bucket is the smallest power of two not below span / count, between 2 and 64, and the
  // nominal span is bucket times count. 8 / 3 is 2.67 and needs 4, so the fraction matters. 256 /
  // 3 is 85.3 but stops at 64, giving 192.
  const Case cases[] = {
      {32, 3, 16, 48}, {32, 5, 8, 40}, {32, 7, 8, 56}, {64, 3, 32, 96}, {96, 3, 32, 96}, {99, 3, 64, 192},
      {256, 3, 64, 192}, {8, 3, 4, 12}, {6, 3, 2, 6}, {1, 1, 2, 2}, {0, 5, 2, 10},
      {32, 0, 32, 32}, {32, -4, 32, 32},  // a count below 1 is taken as 1
      {17, 1, 32, 32}, {16, 1, 16, 16}, {33, 1, 64, 64}, {3, 1, 4, 4}, {2, 1, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundQuotientToPowerOfTwo(c.span, c.count), c.bucket) << c.span << "/" << c.count;
    EXPECT_EQ(TupletNominalSpan(c.span, c.count), c.nominal) << c.span << "/" << c.count;
  }
  EXPECT_EQ(AbsValue(-7), 7);
  EXPECT_EQ(AbsValue(7), 7);
}

TEST(TupletSpanTables, CountsAndRule) {
  EXPECT_EQ(TupletSpanTableB.size(), 113u);
  EXPECT_EQ(TupletSpanTableA.size(), 113u + 65u);
  // B: span = v x the largest power of two below n, or 3n/4 x v for n a power of two.
  for (const TupletSpanRow& r : TupletSpanTableB) {
    int below = 1;
    while (below * 2 < r.count) below *= 2;
    // A power of two has a single bit set, so clearing its lowest bit leaves 0. Count 2 with value
    // 64 then spans 3 * 2 * 64 / 4 = 96.
    const bool power = (r.count & (r.count - 1)) == 0;
    EXPECT_EQ(r.span, power ? 3 * r.count * r.value / 4 : r.value * below) << int(r.count) << "/" << int(r.value);
    EXPECT_TRUE(r.value >= 2 && (r.value & (r.value - 1)) == 0);
  }
  // A is its compound rows, then B whole.
  for (size_t i = 0; i < TupletSpanTableB.size(); ++i) EXPECT_EQ(TupletSpanTableA[65 + i], TupletSpanTableB[i]);
  for (size_t i = 0; i < 65; ++i) {
    const TupletSpanRow& r = TupletSpanTableA[i];
    EXPECT_TRUE(r.span == 96 || r.span == 48 || r.span == 24 || r.span == 12 || r.span == 6) << i;
  }
}

TEST(TupletSpanTables, ListedRows) {
  // The rows the table descriptions list, as (count, values) per table.
  struct Rows { std::vector<int> counts; std::vector<int> values; };
  const Rows b_rows[] = {
      {{2}, {64, 32, 16, 8, 4}}, {{3}, {64, 32, 16, 8, 4, 2}}, {{4, 5, 6, 7}, {32, 16, 8, 4, 2}},
      {{8, 9, 10, 11, 12, 13, 14, 15}, {16, 8, 4, 2}},
      {{16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}, {8, 4, 2}}, {{32}, {4, 2}},
  };
  // The index runs on through the nested loops, so the order of the rows is pinned as well as
  // their contents.
  size_t i = 0;
  for (const Rows& r : b_rows)
    for (int n : r.counts)
      for (int v : r.values) {
        ASSERT_LT(i, TupletSpanTableB.size());
        EXPECT_EQ(TupletSpanTableB[i].count, n);
        EXPECT_EQ(TupletSpanTableB[i].value, v);
        ++i;
      }
  EXPECT_EQ(i, TupletSpanTableB.size());

  struct Compound { std::vector<int> counts; std::vector<int> values; int factor; };
  const Compound a_rows[] = {
      {{5}, {32, 16, 8, 4, 2}, 3},
      {{7, 9, 10, 11}, {16, 8, 4, 2}, 6},
      {{13, 14, 15, 17, 18, 19, 20, 21, 22, 23}, {8, 4, 2}, 12},
      {{25, 26, 27, 28, 29, 30, 31}, {4, 2}, 24},
  };
  i = 0;
  for (const Compound& r : a_rows)
    for (int n : r.counts)
      for (int v : r.values) {
        EXPECT_EQ(TupletSpanTableA[i], (TupletSpanRow{uint8_t(n), uint8_t(v), uint8_t(r.factor * v)}));
        ++i;
      }
  EXPECT_EQ(i, 65u);
}

TEST(TupletSpanTables, LookUp) {
  struct Case { int count; int value; std::optional<int> a; std::optional<int> b; };
  // Table A holds 5 at 16 twice, as a compound row of 48 and as B's 64; the expected 48 means the
  // compound row wins. 7 at 32 has no compound row, so both tables give 128.
  const Case cases[] = {
      {3, 16, 32, 32}, {5, 16, 48, 64}, {2, 64, 96, 96}, {2, 2, std::nullopt, std::nullopt},
      {32, 4, 96, 96}, {31, 4, 96, 64}, {12, 16, 128, 128}, {7, 32, 128, 128}, {7, 16, 96, 64},
      {33, 2, std::nullopt, std::nullopt}, {0, 16, std::nullopt, std::nullopt}, {3, 3, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookUpTupletSpan(c.count, c.value, TupletSpanTable::kA), c.a) << c.count << "/" << c.value;
    EXPECT_EQ(LookUpTupletSpan(c.count, c.value, TupletSpanTable::kB), c.b) << c.count << "/" << c.value;
  }
}

}  // namespace
}  // namespace melodar::doc
