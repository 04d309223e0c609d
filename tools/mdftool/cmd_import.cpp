// mdftool import: a Standard MIDI File to a score document, read the way the program reads it.
#include <cstdio>
#include <string>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tools/mdftool/command.h"
#include "vexil/smf/smf_import.h"

namespace mdftool {
namespace {

int Import(const Args& args) {
  auto parsed = ParseArgs(args, {"-o", "--quantize"}, {"--flats", "--no-drums"});
  if (!parsed || parsed->positional.size() != 1 || !parsed->Get("-o")) return kUsage;
  vexil::SmfImportRequest request;
  if (auto q = parsed->Get("--quantize")) {
    if (*q != "32" && *q != "16" && *q != "8" && *q != "4") return kUsage;
    request.quantize = static_cast<uint16_t>(std::stoi(*q));
  }
  request.flats = parsed->Has("--flats");
  request.drum_mode = !parsed->Has("--no-drums");

  // The program reads at most 2 MB of the file and hands it over through a read callback.
  FileResult in = ReadFileLimited(parsed->positional[0], melodar::doc::kImageSize);
  if (!in.error.empty()) return Refuse(in.error);
  const std::vector<uint8_t>& file = in.bytes;
  request.input_size = static_cast<uint32_t>(file.size());
  request.read = [&file](uint8_t* dest, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t p = uint64_t{offset} + i;
      dest[i] = p < file.size() ? file[p] : 0;  // zeros past the end of the file
    }
  };

  std::vector<uint8_t> out(melodar::doc::kImageSize);
  vexil::SmfImporter importer;
  const int32_t size = importer.Run(request, out);
  if (size == vexil::kImportHeaderRefused) return Refuse("not a Standard MIDI File the import accepts (header chunk)");
  if (size < 0) return Refuse("the file cannot be imported (a track chunk is missing or too long, or the score does not fit)");
  out.resize(static_cast<size_t>(size));
  if (auto v = melodar::doc::ValidateDocument(out); !v.ok) return Refuse("imported document is not sound: " + v.reason);
  std::string error;
  if (!WriteFileAtomic(*parsed->Get("-o"), out, &error)) return Refuse(error);
  return kOk;
}

}  // namespace

MDFTOOL_COMMAND("import", "import IN.mid -o OUT.mdf [--quantize 32|16|8|4] [--flats] [--no-drums]", Import);

}  // namespace mdftool
