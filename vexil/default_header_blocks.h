#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vexil/output_writer.h"
#include "vexil/prop_bag.h"

namespace vexil {

// Header-block ids the library writes.
inline constexpr std::uint32_t HB_LYRICS_FONT = 0x18;
inline constexpr std::uint32_t HB_TITLE_FONT = 0x10010;
inline constexpr std::uint32_t HB_CREDITS_FONT = 0x10110;
inline constexpr std::uint32_t HB_LYRICIST = 0x110;
inline constexpr std::uint32_t HB_COMPOSER = 0x210;
inline constexpr std::uint32_t HB_ARRANGER = 0x310;
inline constexpr std::uint32_t HB_PRINT_SETTINGS = 0x20;
inline constexpr std::uint32_t HB_EXPRESSION = 0x40;
inline constexpr std::uint32_t HB_BASE_VELOCITY = 0x140;
inline constexpr std::uint32_t HB_METER_TABLE = 0x60;
inline constexpr std::uint32_t HB_BEAM_OPTIONS = 0x160;
inline constexpr std::uint32_t HB_TUPLET_STYLE = 0x260;
inline constexpr std::uint32_t HB_TEMPO_TERMS = 0xA3;
inline constexpr std::uint32_t HB_DYN_VELOCITY = 0xAA;
inline constexpr std::uint32_t HB_DYN_SCALE_1 = 0x10AA;
inline constexpr std::uint32_t HB_DYN_SCALE_2 = 0x20AA;
inline constexpr std::uint32_t HB_ARTIC_GATE = 0xAC;
inline constexpr std::uint32_t HB_MARK_TEMPO = 0x8AC;
inline constexpr std::uint32_t HB_DRUM_MAP = 0x20110000;      // + part index 0-15
inline constexpr std::uint32_t HB_FRET_TABLE_4 = 0x30040000;  // + part index
inline constexpr std::uint32_t HB_FRET_TABLE_5 = 0x30050000;
inline constexpr std::uint32_t HB_FRET_TABLE_6 = 0x30060000;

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
