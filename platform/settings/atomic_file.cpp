/*
 * Puts the whole new content into a temporary file in the target's folder and only then swaps it
 * in by name. The steps must keep their order: mode, write, sync, close, rename, folder sync. A
 * failed write, sync, close or rename removes the temporary file and returns false.
 */
#include "platform/settings/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace melodar::platform {
namespace {

// Reads errno, so call it before close or unlink, which may overwrite the value.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path);
  const std::string tmp(name.data());
  // An existing file keeps its permissions; a new one gets the usual 0666 & ~umask.
  struct stat st {};
  mode_t mode = 0;
  if (stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once; 022 gives a mode of
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  size_t done = 0;
  // write may take fewer bytes than asked, so each pass goes on from done.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(error, "cannot write " + tmp);
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    Fail(error, "cannot sync " + tmp);
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  // close can still report a write error, so it is checked before the rename.
  if (close(fd) != 0) {
    Fail(error, "cannot close " + tmp);
    unlink(tmp.c_str());
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    Fail(error, "cannot replace " + path);
    unlink(tmp.c_str());
    return false;
  }
  // The rename itself lasts only once the folder is synced.
  const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace melodar::platform
