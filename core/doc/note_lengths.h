// Splitting lengths into written note values, and the nominal span of a tuplet group.
// All lengths in NoteLength: 1/128 of a whole note, 32 per quarter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace melodar::doc {

struct LengthSplit {
  int part = 0;  // the note value taken
  int rest = 0;  // what is left
  bool operator==(const LengthSplit&) const = default;
};

namespace detail {
inline constexpr std::array<int, 7> kPlainValues = {256, 128, 64, 32, 16, 8, 4};
inline constexpr std::array<int, 6> kPlainValuesNoWhole = {64, 32, 16, 8, 4, 2};
inline constexpr std::array<int, 19> kDottedValues = {256, 224, 192, 128, 112, 96, 64, 56, 48, 32,
                                                      28,  24,  16,  14,  12,  8,  6,  4,  2};
inline constexpr std::array<int, 10> kStandardLongValues = {256, 224, 192, 128, 112, 96, 64, 56, 48, 32};

// The largest value of the descending table not above L; L itself when L is below all of them.
template <std::size_t N>
constexpr LengthSplit SplitBy(const std::array<int, N>& values, int length) {
  for (int v : values)
    if (v <= length) return {v, length - v};
  return {length, 0};
}
}  // namespace detail

constexpr LengthSplit SplitPlainLength(int length) { return detail::SplitBy(detail::kPlainValues, length); }

// As SplitPlainLength without the whole note: 128 only when the length is exactly 128.
constexpr LengthSplit SplitPlainLengthNoWhole(int length) {
  if (length == 128) return {128, 0};
  return detail::SplitBy(detail::kPlainValuesNoWhole, length);
}

constexpr LengthSplit SplitDottedLength(int length) { return detail::SplitBy(detail::kDottedValues, length); }

// Plain, dotted and double-dotted values from the quarter up.
constexpr bool IsStandardLongLength(int length) {
  for (int v : detail::kStandardLongValues)
    if (v == length) return true;
  return false;
}

constexpr int AbsValue(int v) { return v < 0 ? -v : v; }

// The power-of-two note value that n members of a group spanning `span` are written in:
// 64, 32, 16, 8, 4 or 2 by ceil(span / n). A count below 1 is taken as 1.
constexpr int RoundQuotientToPowerOfTwo(int span, int count) {
  const int n = count < 1 ? 1 : count;
  const int q = span <= 0 ? 0 : (span + n - 1) / n;
  return q >= 33 ? 64 : q >= 17 ? 32 : q >= 9 ? 16 : q >= 5 ? 8 : q >= 3 ? 4 : 2;
}

// The nominal span of the group: n members of the rounded value.
constexpr int TupletNominalSpan(int span, int count) {
  const int n = count < 1 ? 1 : count;
  return n * RoundQuotientToPowerOfTwo(span, n);
}

}  // namespace melodar::doc
