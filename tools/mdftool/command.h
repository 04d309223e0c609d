// mdftool subcommands: each file registers its commands with MDFTOOL_COMMAND.
//
// Exit statuses, the same for every command: 0 success; 1 when the input or the output is
// refused (the reason and the path on standard error); 2 for a usage error: an unknown
// option, a missing argument or option value, or a value the option does not take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::doc {
class Document;
}

namespace mdftool {

inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct Command {
  const char* name;
  const char* usage;  // the arguments, without the command's name
  CommandFn run;
  const char* options = nullptr;  // what each option does, one indented line each; may be empty
};

// The table of commands, filled before main runs by the registrars below.
std::vector<Command>& Commands();
const Command* FindCommand(std::string_view name);

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn, const char* options = nullptr) {
    Commands().push_back({name, usage, fn, options});
  }
};

// MDFTOOL_COMMAND(name, usage, fn [, options])
#define MDFTOOL_COMMAND(name, usage, fn, ...) \
  static const ::mdftool::Registrar mdftool_registrar_##fn(name, usage, fn __VA_OPT__(, ) __VA_ARGS__)

// "  mdftool NAME USAGE" and the command's option lines.
void PrintCommandUsage(std::FILE* to, const Command& c, const char* lead);

// What a command accepts: options with a value, flags, the number of plain arguments, and the
// options it cannot do without.
struct OptionSpec {
  std::vector<std::string> with_value;
  std::vector<std::string> flags;
  size_t positional = 0;
  std::vector<std::string> required;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name (with dashes), value ("" for flags)
  std::optional<std::string> Get(std::string_view name) const;
  bool Has(std::string_view name) const;
};

// Nothing, with `problem` saying what is wrong, when `args` do not fit `spec`.
std::optional<ParsedArgs> ParseArgs(const Args& args, const OptionSpec& spec, std::string* problem);

// "mdftool COMMAND: problem" and the command's usage on standard error; returns kUsage.
int UsageError(std::string_view command, const std::string& problem);
// "mdftool: reason" on standard error; returns kRefused.
int Refuse(const std::string& reason);

// A whole input file of at most max_size bytes; a larger file is refused, not cut. Missing,
// unreadable and non-regular paths are refused with the system's reason.
struct FileResult {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
};
FileResult ReadFileLimited(const std::string& path, size_t max_size);

// `bytes` in place of `path`, whole or not at all; kOk, or kRefused with the reason printed.
int WriteOutput(const std::string& path, std::span<const uint8_t> bytes);

// Reads a current-version document file into `doc`, checked before anything walks it. On
// failure `reason` says why: not a score document at all, an older version (and whether
// mdftool upgrade reads it), a part file, too large, or not sound.
bool LoadDocumentFile(const std::string& path, melodar::doc::Document& doc, std::string* reason);
// The same checks, giving the file's bytes without building a document.
std::optional<std::vector<uint8_t>> CheckDocumentFile(const std::string& path, std::string* reason);

// A zero-filled buffer whose pages the system supplies only when they are written: output
// buffers sized for the largest document cost a small one nothing.
class ZeroedBytes {
 public:
  explicit ZeroedBytes(size_t size);
  ~ZeroedBytes();
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  std::span<uint8_t> span() { return {data_, size_}; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};
// Why `bytes` are no document of a version that can be read (current or older), naming
// `path`; empty when they are one.
std::string UnreadableVersionReason(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mdftool
