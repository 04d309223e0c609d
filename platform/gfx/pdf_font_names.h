#pragma once
// Qt's PDF writer embeds subsets of the fonts it draws text with and tags their descriptors'
// /FontName ("QHGAAA+IPAPMincho"), but leaves the font dictionaries' /BaseFont untagged, so
// readers take the subsets for whole fonts. This pass gives each /BaseFont the tag of its
// descriptor and moves the cross-reference table's offsets to match.

#include <optional>
#include <string>
#include <string_view>

namespace melodar::platform {

// The file with tagged base font names, or nothing when it is not laid out as Qt writes it (one
// classic cross-reference table); a file that needs no change comes back as it is.
std::optional<std::string> TagSubsetBaseFonts(std::string_view pdf);

}  // namespace melodar::platform
