#pragma once
// The vector page copy draws the same few music symbols hundreds of times. QSvgGenerator writes
// every one as a full outline; this pass defines each outline that occurs more than once in
// <defs> and replaces its occurrences by references to it.

#include <string>
#include <string_view>

namespace melodar::platform {

// The document with each repeated <path> element of QSvgGenerator's form moved into <defs>
// once and every occurrence replaced by a <use> of it; anything else stays as it is.
std::string ShareRepeatedPaths(std::string_view svg);

}  // namespace melodar::platform
