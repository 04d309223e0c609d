/*
 * Holds what the mdftool commands share: the list they are found in, the parsing of their
 * arguments, the reading and writing of files, and the reasons given when a file is refused. A
 * command parses its arguments first, then loads its input, and returns the result of UsageError,
 * Refuse or WriteOutput as its exit code. Loading a document goes through a bounded read, a test
 * of the leading magic and a full validation, in that order, and each stage supplies its own
 * reason. Helpers that can fail fill in a text for the caller to print.
 */
#include "tools/mdftool/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/doc/document.h"
#include "core/doc/validate.h"
#include "platform/files/atomic_output.h"
#include "vexil/upgrade_version.h"

namespace mdftool {

std::vector<Command>& Commands() {
  // A local static is built on the first call, so code that adds a command during static
  // initialization finds the list ready, whatever order the source files are initialized in.
  static std::vector<Command> commands;
  return commands;
}

// The pointer leads into the vector, so it holds only as long as no further command is added.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

std::optional<std::string> ParsedArgs::Get(std::string_view name) const {
  for (const auto& [k, v] : options)
    if (k == name) return v;
  return std::nullopt;
}
bool ParsedArgs::Has(std::string_view name) const { return Get(name).has_value(); }

namespace {
bool Listed(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

std::optional<ParsedArgs> ParseArgs(const Args& args, const OptionSpec& spec, std::string* problem) {
  ParsedArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is too short to be an option and counts as a positional argument.
    if (a.size() > 1 && a[0] == '-') {
      const bool valued = Listed(spec.with_value, a);
      if (!valued && !Listed(spec.flags, a)) {
        *problem = "unknown option " + a;
        return std::nullopt;
      }
      if (out.Has(a)) {
        *problem = a + " is given twice";
        return std::nullopt;
      }
      if (valued && i + 1 >= args.size()) {
        *problem = a + " wants a value";
        return std::nullopt;
      }
      // The value is taken as it stands, even with a leading dash, which is what lets "--key -3"
      // work; ++i keeps it from being read as an option next. A flag is stored with an empty
      // value, so Has finds it in the same list.
      out.options.emplace_back(a, valued ? args[++i] : "");
    } else {
      out.positional.push_back(a);
    }
  }
  // The count must match exactly. It is tested before the required options, so with both missing
  // the input file is the one reported.
  if (out.positional.size() != spec.positional) {
    *problem = out.positional.size() < spec.positional ? "an input file is missing"
                                                       : "unexpected argument " + out.positional[spec.positional];
    return std::nullopt;
  }
  for (const std::string& r : spec.required) {
    if (!out.Has(r)) {
      *problem = r + " is required";
      return std::nullopt;
    }
  }
  return out;
}

void PrintCommandUsage(std::FILE* to, const Command& c, const char* lead) {
  std::fprintf(to, "%smdftool %s %s\n", lead, c.name, c.usage);
  if (c.options) std::fputs(c.options, to);
}

int UsageError(std::string_view command, const std::string& problem) {
  // A string_view need not end in a zero byte, which %s requires, hence the copy.
  const std::string name(command);
  std::fprintf(stderr, "mdftool %s: %s\n", name.c_str(), problem.c_str());
  if (const Command* c = FindCommand(command)) PrintCommandUsage(stderr, *c, "usage: ");
  return kUsage;
}

int Refuse(const std::string& reason) {
  std::fprintf(stderr, "mdftool: %s\n", reason.c_str());
  return kRefused;
}

// Reads a regular file of at most max_size bytes. On failure error is set and bytes is empty, so
// callers test error first; an empty file is a success with no bytes.
FileResult ReadFileLimited(const std::string& path, size_t max_size) {
  FileResult r;
  auto fail = [&](int err) {
    r.error = "cannot read " + path + ": " + std::strerror(err);
    r.bytes.clear();
    return r;
  };
  // Not blocking: a pipe with no writer must not hang the tool before it is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Saved before close, which may change errno.
    const int err = errno;
    close(fd);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // st starts out as zeros, so a mode other than 0 means fstat worked and the file is simply of
    // another kind. With mode 0 the saved error of fstat is reported.
    if (st.st_mode != 0) {
      r.error = "cannot read " + path + ": not a regular file";
      return r;
    }
    return fail(err);
  }
  // Sized by the file, one byte more to see it grow: a small file costs no 2 MB of zeros.
  const auto expected = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
  // For a file of 100 bytes the buffer is 101: the first read can take it all, and the next finds
  // the end with the spare byte still free. It is never larger than max_size + 1.
  r.bytes.resize(std::min(expected, max_size) + 1);
  size_t got = 0;
  for (;;) {
    // A full buffer means the file is longer than fstat said. The buffer doubles up to max_size +
    // 1; once that is full too, the file is over the limit and reading stops.
    if (got == r.bytes.size()) {
      if (got > max_size) break;
      r.bytes.resize(std::min(r.bytes.size() * 2, max_size + 1));
    }
    const ssize_t n = read(fd, r.bytes.data() + got, r.bytes.size() - got);
    // A signal interrupted the read before any data came; that is no error, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return fail(err);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got > max_size) {
    r.error = path + " is larger than " + std::to_string(max_size) + " bytes";
    r.bytes.clear();
    return r;
  }
  // Drops the unused tail, so that the size of bytes is the number of bytes read.
  r.bytes.resize(got);
  return r;
}

int WriteOutput(const std::string& path, std::span<const uint8_t> bytes) {
  std::string error;
  return melodar::platform::WriteFileAtomically(path, bytes, &error) ? kOk : Refuse(error);
}

namespace {
using namespace melodar::doc;

// Makes the leading bytes printable for a message, however broken the file is. Bytes outside
// printable ASCII become \xNN, a zero byte \x00 for instance. The backslash is escaped as well, so
// an escape cannot be confused with text from the file.
std::string Magic(std::span<const uint8_t> b) {
  std::string s;
  for (uint8_t c : b.first(std::min<size_t>(b.size(), kMagicSize))) {
    if (c >= 0x20 && c < 0x7F && c != '\\') s += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

constexpr std::string_view kPartFileMagic40 = "Vorna ver4.0 Prt";
// Known only so that NotCurrentReason can name the version; finding one of these never leads to
// reading the file.
constexpr std::string_view kRefusedMagics[] = {"Pelto ver1.0 Dsc", "Vorna ver1.2 Dsc"};

bool StartsWith(std::span<const uint8_t> b, std::string_view magic) {
  // The length test must come first, because std::equal reads as many bytes from b as the magic
  // has.
  return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin(), [](char m, uint8_t c) {
           return static_cast<uint8_t>(m) == c;
         });
}

// Why bytes that do not start with the current magic are no document to read.
std::string NotCurrentReason(const std::string& path, std::span<const uint8_t> b) {
  std::string magic = "\"";
  magic += Magic(b);
  magic += '"';
  // Goes from the most helpful answer to the least: an older document that can be upgraded, a part
  // file, a version known but not read, and last anything else.
  if (vexil::IdentifyDocVersion(b) != vexil::kVersionRefused)
    return path + ": a document of an older version (" + magic + "); convert it with mdftool upgrade";
  if (vexil::IdentifyPartFileVersion(b) != vexil::kVersionRefused || StartsWith(b, kPartFileMagic40))
    return path + ": a part file (" + magic + "), not a score document";
  for (std::string_view refused : kRefusedMagics)
    if (StartsWith(b, refused)) return path + ": a document of version " + magic + ", which nothing here reads";
  return path + ": not a score document";
}
}  // namespace

std::string UnreadableVersionReason(const std::string& path, std::span<const uint8_t> bytes) {
  // An empty result means the version is one the upgrade knows, so the caller has to look for the
  // fault in the contents.
  if (vexil::IdentifyDocVersion(bytes) != vexil::kVersionRefused) return {};
  return NotCurrentReason(path, bytes);
}

std::optional<std::vector<uint8_t>> CheckDocumentFile(const std::string& path, std::string* reason) {
  FileResult f = ReadFileLimited(path, kImageSize);
  if (!f.error.empty()) {
    *reason = f.error;
    return std::nullopt;
  }
  // The magic is tested before validation, so that an older document or a part file gets a reason
  // that fits it instead of a complaint about its structure.
  if (!StartsWith(f.bytes, kDocMagic)) {
    *reason = NotCurrentReason(path, f.bytes);
    return std::nullopt;
  }
  ValidationResult v = ValidateDocument(f.bytes);
  if (!v) {
    *reason = path + ": not a sound document: " + v.reason;
    return std::nullopt;
  }
  return std::move(f.bytes);
}

// The bytes are checked before Assign, so a file that is refused leaves doc untouched.
bool LoadDocumentFile(const std::string& path, Document& doc, std::string* reason) {
  const auto bytes = CheckDocumentFile(path, reason);
  return bytes && doc.Assign(*bytes);
}

// calloc returns null instead of throwing. The size is then 0, which is how a caller sees that
// memory ran out, so it must test the size before using the buffer.
ZeroedBytes::ZeroedBytes(size_t size) : data_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(data_ ? size : 0) {}
ZeroedBytes::~ZeroedBytes() { std::free(data_); }

}  // namespace mdftool
