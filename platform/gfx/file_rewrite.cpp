/*
 * Rewrites a file through memory; the original stays untouched until the final rename, so an
 * earlier failure leaves it whole.
 */
#include "platform/gfx/file_rewrite.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace melodar::platform {

bool RewriteFile(const std::string& path, const std::function<std::optional<std::string>(std::string_view)>& transform) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    // An empty file sets failbit on buffer, not badbit on in, so it goes on as empty text.
    buffer << in.rdbuf();
    if (in.bad()) return false;
    text = std::move(buffer).str();
  }
  const std::optional<std::string> changed = transform(text);
  if (!changed || *changed == text) return true;
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(changed->data(), static_cast<std::streamsize>(changed->size()));
    // Buffered bytes are pushed out here, so that a full disk shows in the test below.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace melodar::platform
