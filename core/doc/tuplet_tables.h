// The tuplet span tables: for a count n and a member value v (NoteLength), the real span of the
// group. Table B holds the plain rule; table A puts rows for compound spans in front of B, and the
// first matching row wins.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace melodar::doc {

struct TupletSpanRow {
  uint8_t count = 0;
  uint8_t value = 0;
  uint8_t span = 0;
  bool operator==(const TupletSpanRow&) const = default;
};

namespace detail {

constexpr bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
constexpr int PowerOfTwoBelow(int n) {
  int p = 1;
  while (p * 2 < n) p *= 2;
  return p;
}

// Member values of table B for each count: powers of two from the largest down to the smallest.
constexpr int LargestValueB(int n) { return n == 2 ? 64 : n == 3 ? 64 : n <= 7 ? 32 : n <= 15 ? 16 : n <= 31 ? 8 : 4; }
constexpr int SmallestValueB(int n) { return n == 2 ? 4 : 2; }

// Plain rule: span = v x the largest power of two below n; for n a power of two, 3n/4 x v.
constexpr int PlainSpan(int n, int v) { return IsPowerOfTwo(n) ? 3 * n * v / 4 : v * PowerOfTwoBelow(n); }

constexpr std::size_t kRowsB = 113;
constexpr std::size_t kCompoundRows = 65;

constexpr std::array<TupletSpanRow, kRowsB> MakeTableB() {
  std::array<TupletSpanRow, kRowsB> rows{};
  std::size_t i = 0;
  for (int n = 2; n <= 32; ++n)
    for (int v = LargestValueB(n); v >= SmallestValueB(n); v /= 2)
      rows[i++] = {static_cast<uint8_t>(n), static_cast<uint8_t>(v), static_cast<uint8_t>(PlainSpan(n, v))};
  return rows;
}

// Compound rows: (counts, largest value, span factor); values run down to 2.
struct CompoundGroup {
  std::array<uint8_t, 10> counts;
  uint8_t count_len;
  int largest;
  int factor;
};
constexpr std::array<CompoundGroup, 4> kCompoundGroups = {{
    {{5}, 1, 32, 3},
    {{7, 9, 10, 11}, 4, 16, 6},
    {{13, 14, 15, 17, 18, 19, 20, 21, 22, 23}, 10, 8, 12},
    {{25, 26, 27, 28, 29, 30, 31}, 7, 4, 24},
}};

constexpr std::array<TupletSpanRow, kCompoundRows + kRowsB> MakeTableA() {
  std::array<TupletSpanRow, kCompoundRows + kRowsB> rows{};
  std::size_t i = 0;
  for (const CompoundGroup& g : kCompoundGroups)
    for (std::size_t k = 0; k < g.count_len; ++k)
      for (int v = g.largest; v >= 2; v /= 2)
        rows[i++] = {g.counts[k], static_cast<uint8_t>(v), static_cast<uint8_t>(g.factor * v)};
  for (const TupletSpanRow& r : MakeTableB()) rows[i++] = r;
  return rows;
}

}  // namespace detail

inline constexpr auto TupletSpanTableB = detail::MakeTableB();
inline constexpr auto TupletSpanTableA = detail::MakeTableA();

enum class TupletSpanTable { kA, kB };

// The span of the first row of the chosen table with count n and member value v.
std::optional<int> LookUpTupletSpan(int count, int value, TupletSpanTable table);

}  // namespace melodar::doc
