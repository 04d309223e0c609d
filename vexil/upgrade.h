#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexil {

// Score documents of versions 2.1 to 4.1 to the current version, in steps: 2.1-3.1 are
// rebuilt in the 4.1 layout, 4.0 is brought to 4.1, and 4.1 is rebuilt as 5.0. Part files
// of version 2.2 become 3.1.
//
// Nothing in the input is trusted: every offset must rise and lie inside it, every stream
// and list must end inside its section, and each result is checked as a whole before it
// is handed out. The output is written only on success; each call keeps its working
// buffers to itself.

// The section type of a 4.x directory entry in the current numbering.
std::uint16_t UpgradeSectionTypeTo50(std::uint16_t type);

// -1 refused (unknown or refused version, malformed input), 0 already current (nothing
// written), -3 the result does not fit the output, else the size of the 5.0 document;
// the rest of the output is then zeroed.
std::int32_t UpgradeDocument(std::span<std::uint8_t> output, std::span<const std::uint8_t> input);

// The same for part files: 0 for 3.1, else the size of the 3.1 part file.
std::int32_t UpgradePartFile(std::span<std::uint8_t> output, std::span<const std::uint8_t> input);

// The bytes an input named only by its address declares as its own: up to the end offset
// of its directory, at most 2 MB. Reads the magic and, for a known version, that one
// directory field.
std::size_t DeclaredDocumentSize(const std::uint8_t* input);
std::size_t DeclaredPartFileSize(const std::uint8_t* input);

}  // namespace vexil
