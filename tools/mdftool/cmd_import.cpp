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
  std::string problem;
  const auto parsed = ParseArgs(args,
                                {.with_value = {"-o", "--quantize"},
                                 .flags = {"--flats", "--no-drums"},
                                 .positional = 1,
                                 .required = {"-o"}},
                                &problem);
  if (!parsed) return UsageError("import", problem);
  vexil::SmfImportRequest request;
  if (auto q = parsed->Get("--quantize")) {
    if (*q != "32" && *q != "16" && *q != "8" && *q != "4") return UsageError("import", "--quantize is 32, 16, 8 or 4");
    request.quantize = static_cast<uint16_t>(std::stoi(*q));
  }
  request.flats = parsed->Has("--flats");
  request.drum_mode = !parsed->Has("--no-drums");

  // The program reads at most 2 MB of the file and hands it over through a read callback.
  FileResult in = ReadFileLimited(parsed->positional[0], melodar::doc::kImageSize);
  if (!in.error.empty()) return Refuse(in.error);
  const std::vector<uint8_t>& file = in.bytes;
  request.input_size = static_cast<uint32_t>(file.size());
  request.read = vexil::ReadFromBytes(file);  // zeros past the end of the file

  ZeroedBytes image(melodar::doc::kImageSize);
  if (image.size() == 0) return Refuse("out of memory");
  vexil::SmfImporter importer;
  const int32_t size = importer.Run(request, image.span());
  const std::string& name = parsed->positional[0];
  if (size == vexil::kImportHeaderRefused)
    return Refuse(name + ": not a Standard MIDI File the import accepts (header chunk)");
  if (size < 0)
    return Refuse(name + ": the file cannot be imported (a track chunk is missing or too long, or the score does not fit)");
  const auto out = image.span().first(static_cast<size_t>(size));
  if (auto v = melodar::doc::ValidateDocument(out); !v.ok)
    return Refuse(name + ": the imported document is not sound: " + v.reason);
  return WriteOutput(*parsed->Get("-o"), out);
}

}  // namespace

MDFTOOL_COMMAND("import", "IN.mid -o OUT.mdf [--quantize 32|16|8|4] [--flats] [--no-drums]", Import);

}  // namespace mdftool
