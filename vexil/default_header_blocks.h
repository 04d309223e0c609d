#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/doc/format.h"
#include "vexil/output_writer.h"
#include "vexil/prop_bag.h"

namespace vexil {

// The 30-byte print-settings block: 16 part flags, title, part-number, page-number and
// measure-number switches, size index, u32 measures per system, systems mode, u32
// systems per page.
using PrintSettingsBlock = std::array<std::uint8_t, 30>;
inline constexpr std::size_t kPrintPartFlags = 0x00;

PrintSettingsBlock DefaultPrintSettings();

void AddFontBlocks(PropBag& bag);
void AddDocDefaultBlocks(PropBag& bag, const PrintSettingsBlock& print);
void AddPartBlocks(PropBag& bag);
void AddAllDefaultBlocks(PropBag& bag, const PrintSettingsBlock& print);

// The default header-block section with these print settings, at the writer's position.
// Nothing is written when it needs more than the writer's room.
std::optional<std::uint32_t> WriteHeaderBlockSection(const PrintSettingsBlock& print, OutputWriter& out);

}  // namespace vexil
