// Every file the program and its tools write goes through here, so that a full disk, an
// unwritable folder or a crash never leaves a cut file in place of a good one.
//
// The bytes go into a file without a name in the target's folder (O_TMPFILE), which is
// synced and then linked in place of the target in one step. Where the filesystem has no
// nameless files, a hidden temporary name is used instead and removed on every failure path.
// An existing target keeps its mode (and owner where allowed); a new one gets 0666 under the
// umask. A symbolic link is written through: its final target is replaced, the link stays.
// Existing targets that are not regular files (/dev/null, a pipe) are written directly; a
// target the caller may not write is refused, as a write in place would be.
//
// A kill between the hidden name and the rename still leaves the hidden file beside the
// target (Linux cannot link over a name). Every output holds a lock on its file for its whole
// life, so the next write of the same target removes the hidden files nobody holds any more
// and leaves those of a write still running.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace melodar::platform {

class AtomicOutput {
 public:
  enum class Method { kNameless, kTemporaryName };

  AtomicOutput() = default;
  // Abandons the output unless Commit succeeded: the target stays as it was.
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Starts the replacement of `path`. False (with error()) when the folder refuses a new file.
  // `method` is for tests of the fallback; by default nameless files are used where possible.
  bool Open(const std::string& path, Method method = Method::kNameless);
  // Appends at the end. The first failure sticks: later writes and Commit refuse.
  bool Write(const void* data, size_t size);
  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  // Writes at `offset` (a header filled in last), not moving the end.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Syncs the bytes and puts the file in place of the target.
  bool Commit();
  // Drops everything written; the target stays as it was.
  void Abandon();

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return failed_; }
  uint64_t size() const { return end_; }
  // "cannot write PATH: reason", with the name the caller gave.
  const std::string& error() const { return error_; }

 private:
  bool Fail(int err);
  bool PutInPlace();

  int fd_ = -1;
  bool direct_ = false;    // a device or pipe, written as it stands
  bool failed_ = false;
  uint64_t end_ = 0;
  std::string path_;       // as named by the caller, for messages
  std::string target_;     // after following symbolic links
  std::string temp_name_;  // the hidden name of the fallback, while it exists
  std::string error_;
};

// The whole of `bytes` in place of `path`, or nothing changed. `error` as AtomicOutput's.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Removes the hidden files that killed writes of `path` left beside its final target: the
// names ".NAME." plus ten letters or digits that no running write holds. Opening an output does
// this itself; the program calls it at start for its settings.
void RemoveLeftoverOutputs(const std::string& path);

// Tests stop a write where a kill leaves the most behind: just before the hidden file is
// renamed over the target. Nothing is called when unset.
void SetBeforeRenameHookForTesting(void (*hook)());

// `path` with its symbolic links followed to the file they finally name (which need not
// exist yet). Empty when the chain loops or a link cannot be read; errno says why.
std::string ResolveWriteTarget(const std::string& path);

}  // namespace melodar::platform
