// mdftool export: a score document to a Standard MIDI File, written the way the program's
// export writes it (every byte through the write callback into a buffer of 2 MB).
#include <string>
#include <vector>

#include "core/doc/format.h"
#include "tools/mdftool/command.h"
#include "vexil/export_smf.h"

namespace mdftool {
namespace {

int Export(const Args& args) {
  auto parsed = ParseArgs(args, {"-o"}, {"--no-setup", "--no-merge"});
  if (!parsed || parsed->positional.size() != 1 || !parsed->Get("-o")) return kUsage;
  FileResult in = ReadFileLimited(parsed->positional[0], melodar::doc::kImageSize);
  if (!in.error.empty()) return Refuse(in.error);

  std::vector<uint8_t> out(vexil::kMaxSmfSize);
  vexil::SmfExportRequest request;
  request.document = in.bytes;
  request.setup = !parsed->Has("--no-setup");
  request.merge = !parsed->Has("--no-merge");
  request.max_size = static_cast<uint32_t>(out.size());
  request.write = [&out](const uint8_t* src, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      if (uint64_t{offset} + i < out.size()) out[offset + i] = src[i];
  };
  const int32_t size = vexil::ExportSmf(request);
  if (size == -3) std::fprintf(stderr, "export: the event queue overflowed; the music was cut short\n");
  if (size < 0 && size != -3) return Refuse("the document cannot be exported (result " + std::to_string(size) + ")");
  if (size >= 0) out.resize(static_cast<size_t>(size));
  std::string error;
  if (size == -3) return Refuse("export incomplete");
  if (!WriteFileAtomic(*parsed->Get("-o"), out, &error)) return Refuse(error);
  return kOk;
}

}  // namespace

MDFTOOL_COMMAND("export", "export IN.mdf -o OUT.mid [--no-setup] [--no-merge]", Export);

}  // namespace mdftool
