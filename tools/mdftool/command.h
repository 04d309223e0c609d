// mdftool subcommands: each file registers its commands with MDFTOOL_COMMAND.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melodar::doc {
class Document;
}

namespace mdftool {

// Exit statuses of every command.
inline constexpr int kOk = 0;
inline constexpr int kRefused = 1;
inline constexpr int kUsage = 2;

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args);

struct Command {
  const char* name;
  const char* usage;
  CommandFn run;
};

// The table of commands, filled before main runs by the registrars below.
std::vector<Command>& Commands();

struct Registrar {
  Registrar(const char* name, const char* usage, CommandFn fn) { Commands().push_back({name, usage, fn}); }
};

#define MDFTOOL_COMMAND(name, usage, fn) static const ::mdftool::Registrar mdftool_registrar_##fn(name, usage, fn)

// Reads a whole file of at most max_size bytes. A larger file is refused, not cut.
struct FileResult {
  std::vector<uint8_t> bytes;
  std::string error;  // empty on success
};
FileResult ReadFileLimited(const std::string& path, size_t max_size);

// Writes through a temporary file in the same folder and renames it over the target.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Small argument helpers: "-o OUT" style options and positional arguments.
struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name (with dashes), value ("" for flags)
  std::optional<std::string> Get(std::string_view name) const;
  bool Has(std::string_view name) const;
};
// `with_value` lists the options that take a value; any other option is a flag.
std::optional<ParsedArgs> ParseArgs(const Args& args, const std::vector<std::string>& with_value,
                                    const std::vector<std::string>& flags);

int Refuse(const std::string& reason);

// Reads a current-version document file into `doc`, checked before anything walks it. On
// failure `reason` says why (too large, an older version, not sound).
bool LoadDocumentFile(const std::string& path, melodar::doc::Document& doc, std::string* reason);  // prints to standard error, returns kRefused

}  // namespace mdftool
