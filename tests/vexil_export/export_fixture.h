// Running the export over fixture documents and reading the result back with mido.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace melodar::testing {

struct ExportResult {
  int32_t result = 0;
  std::vector<uint8_t> file;
  uint32_t highest_offset = 0;  // one past the highest offset the write callback was given
};

ExportResult RunExport(const std::vector<uint8_t>& doc, bool setup, bool merge,
                       std::function<int32_t(int32_t)> progress = nullptr, uint32_t max_size = 0x200000);

// mido's reading of the file: the lines of mido_dump.py after its "file" line.
std::vector<std::string> MidoDump(const std::vector<uint8_t>& file, const std::string& name);
// Only the lines that start with the word.
std::vector<std::string> Lines(const std::vector<std::string>& dump, const std::string& word);

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name);
std::string RunCommand(const std::string& command);

}  // namespace melodar::testing
