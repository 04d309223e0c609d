// mdftool upgrade: an older score document or part file to the current version.
#include <cstdio>
#include <string>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tools/mdftool/command.h"
#include "vexil/upgrade.h"
#include "vexil/upgrade_version.h"

namespace mdftool {
namespace {

int RunUpgrade(const Args& args) {
  std::string problem;
  const auto parsed = ParseArgs(args, {.with_value = {"-o"}, .flags = {}, .positional = 1, .required = {"-o"}}, &problem);
  if (!parsed) return UsageError("upgrade", problem);
  const std::string& name = parsed->positional[0];
  FileResult in = ReadFileLimited(parsed->positional[0], melodar::doc::kImageSize);
  if (!in.error.empty()) return Refuse(in.error);

  const bool part_file = vexil::IdentifyPartFileVersion(in.bytes) != vexil::kVersionRefused;
  std::vector<uint8_t> out(melodar::doc::kImageSize);
  const int32_t size = part_file ? vexil::UpgradePartFile(out, in.bytes) : vexil::UpgradeDocument(out, in.bytes);
  if (size == 0) {
    // Already current: the copy is the file itself.
    std::fprintf(stderr, "%s is already current\n", name.c_str());
    out = in.bytes;
  } else if (size == -3) {
    return Refuse(name + ": the upgraded document would pass 2 MB");
  } else if (size < 0) {
    // A version the upgrade reads was refused for its contents; anything else for its version.
    if (const std::string why = UnreadableVersionReason(name, in.bytes); !part_file && !why.empty()) return Refuse(why);
    return Refuse(name + ": malformed: the upgrade cannot read it");
  } else {
    out.resize(static_cast<size_t>(size));
  }
  if (!part_file) {
    if (auto v = melodar::doc::ValidateDocument(out); !v.ok) return Refuse(name + ": the document is not sound: " + v.reason);
  }
  return WriteOutput(*parsed->Get("-o"), out);
}

}  // namespace

MDFTOOL_COMMAND("upgrade", "IN -o OUT", RunUpgrade);

}  // namespace mdftool
