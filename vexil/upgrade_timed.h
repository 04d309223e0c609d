#pragma once

#include <cstdint>

#include "vexil/output_writer.h"
#include "vexil/upgrade_input.h"

namespace vexil {

// Timed streams of versions 2.1 to 3.1 (and of version 2.2 part files) as the current
// format holds them: every status byte written, a one-byte meta length, and the stream
// cut at `cut` ticks, ending with the delta to the cut and FF 2F 00.

// Any MIDI events, read with running status and variable-length lengths. Refused when
// an event runs past the section, the section ends without end of track before the cut,
// or an event cannot be written in the current form (a system-exclusive length over 14
// bits, a meta length over one byte).
UpgradeStatus ReencodeOldTimedStream(ByteView section, std::uint32_t cut, OutputWriter& out);

// A tempo stream: tempo events (status 0xC0 or 0xE1, one data byte) become {delta, 0xC0,
// value}; other meta events are dropped, anything else is refused.
UpgradeStatus ReencodeOldTempoStream(ByteView section, std::uint32_t cut, OutputWriter& out);

// Variable-length quantity, high groups first.
bool PutDelta(OutputWriter& out, std::uint32_t v);

}  // namespace vexil
