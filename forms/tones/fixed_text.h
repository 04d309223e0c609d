// Fixed-width CP932 texts of the built-in tables: exactly Size bytes, no terminator.
#pragma once

#include <array>
#include <cstddef>

namespace melodar::forms {

template <size_t Size, size_t N>
consteval std::array<char, Size> MakeFixedText(const char (&text)[N]) {
  static_assert(N == Size + 1, "the literal must fill the field exactly");
  std::array<char, Size> out{};
  for (size_t i = 0; i < Size; ++i) out[i] = text[i];
  return out;
}

}  // namespace melodar::forms
