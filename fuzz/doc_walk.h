// Every document accessor the later modules use, run over an image that may be broken. Nothing
// may read outside the image, loop forever or hit undefined behaviour, whatever it returns.
#pragma once

#include "core/doc/document.h"

namespace melodar::fuzz {

// The accessors every reader may call on any image.
void WalkAnyDocument(const doc::Document& doc);
// The deeper walks (measures, columns, pitch, lyrics, timed ranges) callers run once the
// document validated.
void WalkValidDocument(const doc::Document& doc);

}  // namespace melodar::fuzz
