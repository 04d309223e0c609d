#include "tests/playback_export/parity_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <sstream>

#include "tests/vexil_export/export_fixture.h"

namespace melodar::testing {

std::string RunTool(const std::string& arguments) { return RunCommand("'" MDFTOOL_PATH "' " + arguments + " 2>/dev/null"); }

std::string Shell(const std::string& command) { return RunCommand(command); }

std::string WriteDocument(const Bytes& doc, const std::string& name) { return WriteTemp(doc, "parity_" + name + ".mdf"); }

Onsets PerformedOnsets(const std::string& mdf) {
  Onsets out;
  std::istringstream in(RunTool("perform '" + mdf + "'"));
  for (std::string line; std::getline(in, line);) {
    unsigned tick, status, key, velocity;
    if (std::sscanf(line.c_str(), "note %u %x %x %x", &tick, &status, &key, &velocity) == 4 && (status & 0xF0) == 0x90 &&
        velocity > 0)
      out.push_back({tick, static_cast<int>(status & 0x0F), static_cast<int>(key)});
  }
  std::sort(out.begin(), out.end());
  return out;
}

Onsets ExportedOnsets(const std::string& mdf, std::string* error) {
  const std::string mid = mdf + ".mid";
  std::remove(mid.c_str());
  RunTool("export '" + mdf + "' -o '" + mid + "'");
  if (!std::ifstream(mid)) {
    *error = "mdftool export wrote no file";
    return {};
  }
  Onsets out;
  int64_t division = 0;
  std::istringstream dump(
      RunCommand("/usr/bin/python3 '" MELODAR_SOURCE_DIR "/tests/vexil_export/mido_dump.py' '" + mid + "' 2>&1"));
  for (std::string line; std::getline(dump, line);) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "error") *error = line;
    if (word == "format") {
      int format, tracks;
      in >> format >> tracks >> division;
    } else if (word == "on" && division > 0) {
      Onset o{};
      in >> o.channel >> o.tick >> o.key;
      o.tick = o.tick * kPlayerTicksPerQuarter / division - kSetupMeasure;
      out.push_back(o);
    }
  }
  if (division <= 0 && error->empty()) *error = "mido read no header";
  std::sort(out.begin(), out.end());
  return out;
}

std::string OnlyIn(const Onsets& a, const Onsets& b) {
  Onsets d;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
  std::string text;
  for (size_t i = 0; i < d.size() && i < 8; ++i)
    text += "(tick " + std::to_string(d[i].tick) + " ch " + std::to_string(d[i].channel) + " key " + std::to_string(d[i].key) + ") ";
  if (d.size() > 8) text += "and " + std::to_string(d.size() - 8) + " more";
  return text;
}

}  // namespace melodar::testing
