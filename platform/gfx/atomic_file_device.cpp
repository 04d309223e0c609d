/*
 * Passes a Qt writer's output on to an AtomicOutput: open starts both, Commit ends both, and the
 * destructor drops whatever was not committed.
 */
#include "platform/gfx/atomic_file_device.h"

namespace melodar::platform {

AtomicFileDevice::~AtomicFileDevice() {
  out_.Abandon();
  if (isOpen()) QIODevice::close();
}

bool AtomicFileDevice::open(OpenMode mode) {
  // ReadWrite is refused too, since readData has nothing to deliver.
  if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly)) return false;
  if (!out_.Open(path_)) {
    setErrorString(QString::fromStdString(out_.error()));
    return false;
  }
  return QIODevice::open(mode | Unbuffered);
}

qint64 AtomicFileDevice::writeData(const char* data, qint64 size) {
  // The position follows seeks: with 100 bytes written, a write at 100 appends, while 4 bytes at
  // 20 overwrite earlier ones and leave the size at 100.
  const auto at = static_cast<uint64_t>(pos());
  // Appends go in order, so a pipe named as the output works too.
  const bool ok = size >= 0 && (at == out_.size() ? out_.Write(data, static_cast<size_t>(size))
                                                  : out_.WriteAt(at, data, static_cast<size_t>(size)));
  if (!ok) {
    setErrorString(QString::fromStdString(out_.error()));
    return -1;
  }
  return size;
}

bool AtomicFileDevice::Commit() {
  if (!isOpen()) return false;
  const bool ok = out_.Commit();
  QIODevice::close();
  return ok;
}

std::string AtomicFileDevice::Error() const {
  if (!out_.error().empty()) return out_.error();
  return "cannot write " + path_;
}

}  // namespace melodar::platform
