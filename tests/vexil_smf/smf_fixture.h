// Small Standard MIDI Files written in a few lines, and the import run over them the way the
// program reads a file: a callback over the bytes that delivers zeros past their end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "vexil/smf/smf_import.h"

namespace vexil::testing {

using Bytes = std::vector<uint8_t>;

// One track: events with deltas, closed by an end of track.
class TrackBuilder {
 public:
  TrackBuilder& Raw(uint32_t delta, const Bytes& event);
  TrackBuilder& On(uint32_t delta, int channel, int key, int velocity = 100) {
    return Raw(delta, {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
  }
  TrackBuilder& Off(uint32_t delta, int channel, int key) {
    return Raw(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
  }
  TrackBuilder& Meta(uint32_t delta, uint8_t type, const Bytes& data);
  TrackBuilder& TimeSig(uint32_t delta, int num, int power) {
    return Meta(delta, 0x58, {static_cast<uint8_t>(num), static_cast<uint8_t>(power), 24, 8});
  }
  TrackBuilder& KeySig(uint32_t delta, int count) { return Meta(delta, 0x59, {static_cast<uint8_t>(count), 0}); }
  TrackBuilder& Tempo(uint32_t delta, uint32_t us) {
    return Meta(delta, 0x51, {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
  }
  // Ends the track (unless `end_of_track` is false) and returns the chunk.
  Bytes Chunk(uint32_t end_delta = 0, bool end_of_track = true) const;
  const Bytes& body() const { return b_; }

 private:
  Bytes b_;
};

Bytes Vlq(uint32_t v);
Bytes SmfFile(int format, int division, const std::vector<Bytes>& chunks, int track_count = -1);

struct ImportRun {
  int32_t result = 0;
  std::vector<uint8_t> out;
};
// Imports `file` into a 2 MB buffer; the default request is that of the program's import.
ImportRun Import(const Bytes& file, SmfImportRequest request = {}, uint32_t capacity = 0x200000);
SmfImportRequest ProgramRequest();

// The staff section of a channel's entry (group entry index 0-31) in an imported document.
Bytes StaffBytes(const std::vector<uint8_t>& doc, int channel, int entry);
// The section of a head entry.
Bytes HeadSection(const std::vector<uint8_t>& doc, int index);

// Runs a program and returns its standard output (empty when it could not run).
std::string RunCommand(const std::string& command, int* status = nullptr);
Bytes ReadFile(const std::string& path);
std::string TempDir();

}  // namespace vexil::testing

namespace vexil::testing {
// A file made by csvmidi from its CSV text, or by abc2midi from ABC notation.
Bytes FromCsv(const std::string& csv);
Bytes FromAbc(const std::string& abc);
}  // namespace vexil::testing
