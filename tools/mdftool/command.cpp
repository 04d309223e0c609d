#include "tools/mdftool/command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/doc/document.h"
#include "core/doc/validate.h"

namespace mdftool {

FileResult ReadFileLimited(const std::string& path, size_t max_size) {
  FileResult r;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = "cannot open " + path;
    return r;
  }
  r.bytes.resize(max_size + 1);
  in.read(reinterpret_cast<char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  if (in.bad()) {
    r.error = "cannot read " + path;
    r.bytes.clear();
    return r;
  }
  if (got > max_size) {
    r.error = path + " is larger than " + std::to_string(max_size) + " bytes";
    r.bytes.clear();
    return r;
  }
  r.bytes.resize(got);
  return r;
}

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(name.data(), path.c_str()) != 0) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(name.data());
    return false;
  }
  return true;
}

std::optional<std::string> ParsedArgs::Get(std::string_view name) const {
  for (const auto& [k, v] : options)
    if (k == name) return v;
  return std::nullopt;
}
bool ParsedArgs::Has(std::string_view name) const { return Get(name).has_value(); }

std::optional<ParsedArgs> ParseArgs(const Args& args, const std::vector<std::string>& with_value,
                                    const std::vector<std::string>& flags) {
  ParsedArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-') {
      if (std::find(with_value.begin(), with_value.end(), a) != with_value.end()) {
        if (i + 1 >= args.size()) return std::nullopt;
        out.options.emplace_back(a, args[++i]);
      } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
        out.options.emplace_back(a, "");
      } else {
        return std::nullopt;
      }
    } else {
      out.positional.push_back(a);
    }
  }
  return out;
}

namespace {
using namespace melodar::doc;

std::string EscapedMagic(std::span<const uint8_t> b) {
  std::string s;
  for (uint8_t c : b) {
    if (c >= 0x20 && c < 0x7F && c != '\\') s += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}
}  // namespace

// Loads a current-version document: the file's bytes, checked before anything walks them.
bool LoadDocumentFile(const std::string& path, Document& doc, std::string* reason) {
  FileResult f = ReadFileLimited(path, kImageSize);
  if (!f.error.empty()) {
    *reason = f.error;
    return false;
  }
  if (f.bytes.size() < kMagicSize || std::memcmp(f.bytes.data(), kDocMagic.data(), kMagicSize) != 0) {
    *reason = "not a current document (version \"" +
              EscapedMagic(std::span<const uint8_t>(f.bytes).first(std::min<size_t>(f.bytes.size(), kMagicSize))) +
              "\"); convert it with mdftool upgrade";
    return false;
  }
  ValidationResult v = ValidateDocument(f.bytes);
  if (!v) {
    *reason = v.reason;
    return false;
  }
  doc.Assign(f.bytes);
  return true;
}


int Refuse(const std::string& reason) {
  std::fprintf(stderr, "mdftool: %s\n", reason.c_str());
  return kRefused;
}

}  // namespace mdftool
