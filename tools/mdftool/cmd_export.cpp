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
  std::string problem;
  const auto parsed = ParseArgs(
      args, {.with_value = {"-o"}, .flags = {"--no-setup", "--no-merge"}, .positional = 1, .required = {"-o"}}, &problem);
  if (!parsed) return UsageError("export", problem);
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
  const std::string& name = parsed->positional[0];
  if (size == -3) return Refuse(name + ": export incomplete");
  if (size < 0) {
    // Documents of every readable version are exported; anything else is told apart.
    if (const std::string why = UnreadableVersionReason(name, in.bytes); !why.empty()) return Refuse(why);
    return Refuse(name + ": the document cannot be exported (result " + std::to_string(size) + ")");
  }
  out.resize(static_cast<size_t>(size));
  return WriteOutput(*parsed->Get("-o"), out);
}

}  // namespace

MDFTOOL_COMMAND("export", "IN.mdf -o OUT.mid [--no-setup] [--no-merge]", Export);

}  // namespace mdftool
