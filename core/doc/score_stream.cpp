/*
 * Copies one whole event with its data bytes, measuring it first so that neither cursor nor the
 * destination changes unless all of it fits.
 */
#include "core/doc/score_stream.h"

#include <algorithm>

#include "core/doc/bytes.h"

namespace melodar::doc {

uint32_t CopyEvent(const StreamView& s, Pos& src, std::span<uint8_t> dst, Pos& dst_pos) {
  const uint32_t n = GetEventLength(s, src);
  if (n == 0 || !InBounds(dst.size(), dst_pos, n)) return 0;
  const auto from = s.bytes().subspan(src, n);
  std::copy(from.begin(), from.end(), dst.begin() + dst_pos);
  src += n;
  dst_pos += n;
  return n;
}

}  // namespace melodar::doc
