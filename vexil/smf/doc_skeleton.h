// What an imported document adds to the library's skeleton: the drum-mode key map and the
// title taken from a track name.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace vexil {

// The percussion key map of a drum-mode import: the default map with more drum keys.
void InstallDrumModeKeyMap(std::span<uint8_t> doc);

// Copies up to 40 bytes of Shift-JIS text into a zero-filled title, whole characters only:
// `byte(i)` gives byte i of the source, `length` its size (a zero byte ends it earlier).
void CopyTitle(std::span<uint8_t, 40> title, uint32_t length, const std::function<uint8_t(uint32_t)>& byte);

}  // namespace vexil
