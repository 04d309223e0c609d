// Where the syllables of a lyric line stand in the layout of their owning staff, for the lyrics
// editor: the same walk as the drawing of the line, drawing nothing. X values are pixels from
// the start of their system, with the view's justification factors as they are set.
#pragma once

#include <cstdint>
#include <functional>

#include "core/doc/document.h"
#include "render/view_state.h"

namespace melodar::render {

// Width in pixels of a syllable's display text, in the lyric font; used for centring.
using LyricTextWidth = std::function<int32_t(std::string_view item_bytes)>;

struct LyricSyllablePlace {
  int32_t system = 0;
  int32_t slot_x = 0;   // the slot's pen x on its system
  int32_t offset = 0;   // nudge, plus the centring of a centred item
  uint32_t inside = 0;  // bytes from the item's start to the text position
};

// The item holding text position p (an image offset in the line's section) and its slot. A
// position beyond the last slot gives the stream end's place with offset and inside 0.
LyricSyllablePlace LocateLyricSyllable(const doc::Document& doc, ViewState& view, doc::Pos lyric_entry,
                                       doc::Pos p, const LyricTextWidth& width);

struct LyricSyllableAt {
  doc::Pos start = 0;  // the item's first byte
  int32_t x = 0;       // the slot x plus its offset
  int index = 0;
};
// The last slot on `system` whose x is not right of x (the first slot of the system when all
// lie right of it); the text's start when the system has no slot.
LyricSyllableAt FindLyricSyllableAt(const doc::Document& doc, ViewState& view, doc::Pos lyric_entry, int32_t x,
                                    int32_t system, const LyricTextWidth& width);

// The owning staff of a lyric line: row 1, column 0 of its group.
doc::Pos LyricOwnerEntry(doc::Pos lyric_entry);

}  // namespace melodar::render
