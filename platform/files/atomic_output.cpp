#include "platform/files/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace melodar::platform {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kSuffixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kSuffixLength = 10;

void (*g_before_rename)() = nullptr;

// A hidden name beside `target` that nothing else is likely to use.
std::string TemporaryNameFor(const std::string& target) {
  uint64_t r = 0;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
    r = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&r);
  std::string suffix;
  for (size_t i = 0; i < kSuffixLength; ++i, r /= 36) suffix += kSuffixDigits[r % 36];
  return FolderOf(target) + "/." + BaseOf(target) + "." + suffix;
}

// One of TemporaryNameFor's names for a target called `base`.
bool IsHiddenNameOf(std::string_view name, std::string_view base) {
  const size_t head = base.size() + 2;
  if (name.size() != head + kSuffixLength || name[0] != '.' || name.substr(1, base.size()) != base ||
      name[head - 1] != '.')
    return false;
  return name.substr(head).find_first_not_of(kSuffixDigits) == std::string_view::npos;
}

// The lock marks a file as the hidden file of a write still running. False only when another
// holds it: on a filesystem without locks nothing is marked, and a cleaner removes nothing.
bool Lock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK; }

// A hidden file just created is ours once it is locked and still has its name: a cleaner may
// have taken it between the creation and the lock.
bool Claim(int fd) {
  struct stat st {};
  return Lock(fd) && fstat(fd, &st) == 0 && st.st_nlink > 0;
}

void RemoveLeftovers(const std::string& folder, const std::string& base) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir))
    if (IsHiddenNameOf(e->d_name, base)) names.emplace_back(e->d_name);
  const int at = dirfd(dir);
  for (const std::string& name : names) {
    // Never blocking on a pipe, never following a link: only our own kind of file is touched.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(at, name.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = openat(at, name.c_str(), O_WRONLY | kFlags);  // a write-only target's copy
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Only a file nobody holds, and only while the name still leads to it.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
      unlinkat(at, name.c_str(), 0);
    close(fd);
  }
  closedir(dir);
}

bool ProcFdAvailable() { return access("/proc/self/fd", X_OK) == 0; }

void SyncFolder(const std::string& folder) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  fsync(dir);
  close(dir);
}

}  // namespace

std::string ResolveWriteTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A missing name (or one whose folder fails) is the target itself: opening it tells why.
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
      const ssize_t n = readlink(current.c_str(), link.data(), link.size());
      if (n < 0) return {};
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    std::string next(link.begin(), link.end());
    current = !next.empty() && next[0] == '/' ? next : FolderOf(current) + "/" + next;
  }
  errno = ELOOP;
  return {};
}

void RemoveLeftoverOutputs(const std::string& path) {
  const std::string target = ResolveWriteTarget(path);
  if (!target.empty()) RemoveLeftovers(FolderOf(target), BaseOf(target));
}

void SetBeforeRenameHookForTesting(void (*hook)()) { g_before_rename = hook; }

AtomicOutput::~AtomicOutput() { Abandon(); }

bool AtomicOutput::Fail(int err) {
  if (!failed_) error_ = "cannot write " + path_ + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool AtomicOutput::Open(const std::string& path, Method method) {
  Abandon();
  path_ = path;
  failed_ = false;
  error_.clear();
  end_ = 0;
  if (path.empty()) return Fail(ENOENT);

  struct stat st {};
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe has no contents to protect and cannot be replaced. Opened by the
    // name given: /dev/stdout and /proc/self/fd/N lead to pipes that no path names.
    fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) return Fail(errno);
    direct_ = true;
    return true;
  }
  target_ = ResolveWriteTarget(path);
  if (target_.empty()) return Fail(errno);
  exists = stat(target_.c_str(), &st) == 0;

  // A file its owner made read-only stays so, as it would for a write in place.
  if (exists && access(target_.c_str(), W_OK) != 0) return Fail(errno);

  const std::string folder = FolderOf(target_);
  RemoveLeftovers(folder, BaseOf(target_));
  if (method == Method::kNameless && ProcFdAvailable()) {
    fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Filesystems without nameless files answer one of these; anything else is the folder's refusal.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno);
    // Nobody else can reach a nameless file: the lock is there before its hidden name is.
    if (fd_ >= 0) Lock(fd_);
  }
  if (fd_ < 0) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string name = TemporaryNameFor(target_);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return Fail(errno);
      if (fd < 0) continue;
      if (!Claim(fd)) {
        close(fd);
        continue;
      }
      fd_ = fd;
      temp_name_ = name;
    }
    if (fd_ < 0) return Fail(EEXIST);
  }
  if (exists) {
    // The owner first: changing it may clear set-id bits that the mode then restores.
    if (st.st_uid != geteuid() || st.st_gid != getegid())
      if (fchown(fd_, st.st_uid, st.st_gid) != 0) { /* a user cannot give a file away */ }
    if (fchmod(fd_, st.st_mode & 07777) != 0) {
      const int err = errno;
      Abandon();
      return Fail(err);
    }
  }
  return true;
}

bool AtomicOutput::Write(const void* data, size_t size) {
  if (failed_) return false;
  if (fd_ < 0) return Fail(EBADF);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = direct_ ? write(fd_, p + done, size - done)
                              : pwrite(fd_, p + done, size - done, static_cast<off_t>(end_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    if (n == 0) return Fail(ENOSPC);
    done += static_cast<size_t>(n);
  }
  end_ += size;
  return true;
}

bool AtomicOutput::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (failed_) return false;
  if (fd_ < 0) return Fail(EBADF);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    if (n == 0) return Fail(ENOSPC);
    done += static_cast<size_t>(n);
  }
  if (offset + size > end_) end_ = offset + size;
  return true;
}

bool AtomicOutput::PutInPlace() {
  if (!temp_name_.empty()) {
    if (g_before_rename) g_before_rename();
    if (rename(temp_name_.c_str(), target_.c_str()) != 0) return Fail(errno);
    temp_name_.clear();
    return true;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // A new target gets the file's first name directly.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) return Fail(errno);
  // Linux cannot link over an existing name: a hidden name first, then the rename replaces
  // the target in one step.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryNameFor(target_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      return Fail(errno);
    }
    if (g_before_rename) g_before_rename();
    if (rename(name.c_str(), target_.c_str()) != 0) {
      const int err = errno;
      unlink(name.c_str());
      return Fail(err);
    }
    return true;
  }
  return Fail(EEXIST);
}

bool AtomicOutput::Commit() {
  if (fd_ < 0) return failed_ ? false : Fail(EBADF);
  if (failed_) {
    Abandon();
    return false;
  }
  if (direct_) {
    const int rc = close(fd_);
    fd_ = -1;
    direct_ = false;
    return rc == 0 || Fail(errno);
  }
  if (fsync(fd_) != 0 || !PutInPlace()) {
    if (!failed_) Fail(errno);
    Abandon();
    return false;
  }
  const int rc = close(fd_), err = errno;
  fd_ = -1;
  SyncFolder(FolderOf(target_));
  return rc == 0 || Fail(err);
}

void AtomicOutput::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!temp_name_.empty()) unlink(temp_name_.c_str());
  temp_name_.clear();
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  AtomicOutput out;
  const bool ok = out.Open(path) && out.Write(bytes) && out.Commit();
  if (!ok && error) *error = out.error();
  return ok;
}

}  // namespace melodar::platform
