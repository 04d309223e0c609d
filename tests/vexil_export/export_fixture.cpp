/*
 * Runs the export in memory and turns the result into text lines the tests can compare. RunExport
 * gathers the bytes that the write callback receives. MidoDump saves such bytes with WriteTemp,
 * has a Python script read them through RunCommand and splits what it prints, and Lines then
 * filters that by first word.
 */
#include "tests/vexil_export/export_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vexil/export_smf.h"

namespace melodar::testing {

ExportResult RunExport(const std::vector<uint8_t>& doc, bool setup, bool merge, std::function<int32_t(int32_t)> progress,
                       uint32_t max_size) {
  ExportResult r;
  vexil::SmfExportRequest request;
  request.document = doc;
  request.setup = setup;
  request.merge = merge;
  request.progress = std::move(progress);
  request.max_size = max_size;
  request.write = [&r](const uint8_t* src, uint32_t offset, uint32_t count) {
    // The buffer grows to the end of each written range, so a later call may go back and overwrite
    // earlier bytes. The 64-bit sum cannot wrap.
    if (r.file.size() < uint64_t{offset} + count) r.file.resize(uint64_t{offset} + count);
    for (uint32_t i = 0; i < count; ++i) r.file[offset + i] = src[i];
    r.highest_offset = std::max(r.highest_offset, offset + count);
  };
  r.result = vexil::ExportSmf(request);
  return r;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path = std::string(MELODAR_BINARY_DIR) + "/vexil_export_" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> MidoDump(const std::vector<uint8_t>& file, const std::string& name) {
  // The path depends on the name alone, so two dumps under one name overwrite the same file.
  const std::string path = WriteTemp(file, name + ".mid");
  const std::string out = RunCommand("/usr/bin/python3 '" + std::string(MELODAR_SOURCE_DIR) +
                                     "/tests/vexil_export/mido_dump.py' '" + path + "' 2>&1");
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("file ", 0) != 0) lines.push_back(line);
  return lines;
}

std::vector<std::string> Lines(const std::vector<std::string>& dump, const std::string& word) {
  std::vector<std::string> out;
  // The added space makes the word match whole: "t" picks up neither "ts" nor "tempo".
  for (const std::string& l : dump)
    if (l.rfind(word + " ", 0) == 0) out.push_back(l);
  return out;
}

}  // namespace melodar::testing
