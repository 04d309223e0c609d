// Fuzz input cut at its 0xFF bytes into the sections of a built document, so that most inputs
// validate: a type byte, then a staff, its partner, a lyric line, a second part's staff, the
// tempo, channel-event and system-exclusive streams (each 0xFF there becomes the end of
// track), and the rest as the header-block list.
#pragma once

#include <cstdint>
#include <span>

#include "core/doc/document.h"

namespace melodar::fuzz {

void BuildStructuredDocument(std::span<const uint8_t> data, doc::Document& doc);

}  // namespace melodar::fuzz
