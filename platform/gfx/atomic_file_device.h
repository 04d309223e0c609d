// A QIODevice over AtomicOutput, so that Qt's image, PDF and SVG writers replace their file
// whole or not at all. Opening creates the nameless file; Commit puts it in place; closing or
// destroying the device without Commit leaves the target as it was.
#pragma once

#include <QIODevice>
#include <string>

#include "platform/files/atomic_output.h"

namespace melodar::platform {

class AtomicFileDevice final : public QIODevice {
 public:
  explicit AtomicFileDevice(std::string path) : path_(std::move(path)) {}
  ~AtomicFileDevice() override;

  bool open(OpenMode mode) override;
  bool isSequential() const override { return false; }
  // Ends the file: true when every byte was written and the file is in place.
  bool Commit();
  // Why opening, a write or the commit failed ("cannot write PATH: reason").
  std::string Error() const;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  std::string path_;
  AtomicOutput out_;
};

}  // namespace melodar::platform
