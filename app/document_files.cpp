/*
 * Brings documents into the shared image, either by reading a document file or by converting a
 * MIDI file, and writes the image back to disk. Both load paths back up the image first, validate
 * the result, and restore the backup on failure, while their callers put the file names back. The
 * open and import commands settle unsaved changes before they ask for a name. Start-up tries the
 * named file and falls back to a default document.
 */
#include "app/document_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "app/file_names.h"
#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "core/doc/validate.h"
#include "platform/files/atomic_output.h"

namespace melodar::app {
namespace {

constexpr size_t kPercussionKeyMapSize = 512;

// The library's read callback carries no context: the file being imported is reachable only
// for the length of one VEXIL_S2N call, through this pointer.
thread_local std::span<const uint8_t> g_import_source;

void SmfReadCallback(void* dest, uint32_t offset, uint32_t count) {
  if (!dest) return;
  auto* out = static_cast<uint8_t*>(dest);
  const uint64_t size = g_import_source.size();
  const uint64_t start = std::min<uint64_t>(offset, size);
  // Clamping offset and count keeps the copy inside the source: with 100 bytes, offset 90 and
  // count 20, 10 bytes are copied and 10 are zeroed.
  const uint64_t n = std::min<uint64_t>(count, size - start);
  std::memcpy(out, g_import_source.data() + start, n);
  // Past the end of the buffer the library sees zeros rather than stale memory.
  std::memset(out + n, 0, count - n);
}

// Sets the callback's source for one scope and clears it on leaving, so no pointer into the
// scratch buffer is left behind.
struct ImportSourceScope {
  explicit ImportSourceScope(std::span<const uint8_t> s) { g_import_source = s; }
  ~ImportSourceScope() { g_import_source = {}; }
};

}  // namespace

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer; the type can be
  // checked only afterwards, on the open descriptor.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  // A file longer than the limit is cut to the limit, not refused.
  std::vector<uint8_t> bytes(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limit));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Drops the unread tail when the file turned out shorter than fstat reported.
  bytes.resize(done);
  return bytes;
}

DocumentFiles::DocumentFiles(doc::Document& doc, Dialogs& dialogs, const VexilLibrary& vexil)
    : doc_(doc), dialogs_(dialogs), vexil_(vexil), title_(kProgramTitle) {}

void DocumentFiles::UpdateTitleText() { title_ = TitleForFileName(current_); }

bool DocumentFiles::Fail(const char* text, const char* caption) {
  dialogs_.ShowError(text, caption);
  return false;
}

bool DocumentFiles::ReadDocumentFile() {
  // The backup has to come before Assign, since each failure below returns through restore.
  doc_.BackupImage();
  const auto restore = [&] {
    doc_.RestoreImage();
    return Fail(kReadFailedText, kReadFailedCaption);
  };
  const auto bytes = ReadFileBytes(current_, doc::kImageSize);
  if (!bytes) return restore();
  doc_.Assign(*bytes);
  const auto image = doc_.Image();
  const bool current_version =
      std::equal(doc::kDocMagic.begin(), doc::kDocMagic.end(), image.begin());
  if (!current_version) {
    // The upgrade reads from the image and writes to the scratch buffer, so input and output never
    // overlap; the result is copied back only once its size is known to fit.
    auto scratch = doc_.Scratch();
    std::fill(scratch.begin(), scratch.end(), uint8_t{0});
    N2N_ConvArg arg{};
    arg.output = scratch.data();
    arg.capacity = static_cast<uint32_t>(scratch.size());
    arg.input = image.data();
    const int32_t size = vexil_.UpgradeDocument(arg);
    // 0 means "already current", which a file without the current magic cannot be.
    if (size <= 0 || static_cast<uint32_t>(size) > scratch.size()) return restore();
    std::copy(scratch.begin(), scratch.end(), image.begin());
  }
  // Only a sound document may enter the image: every later walk relies on it.
  if (!doc::ValidateDocument(doc_).ok) return restore();
  // The import name is dropped only after success, because the document no longer comes from an
  // imported file.
  import_.clear();
  has_document_ = true;
  return true;
}

bool DocumentFiles::WriteDocumentFile() {
  if (!has_document_ || current_.empty()) return Fail(kWriteFailedText, kWriteFailedCaption);
  if (!platform::WriteFileAtomically(current_, doc_.Bytes())) return Fail(kWriteFailedText, kWriteFailedCaption);
  doc_.ClearModified();
  return true;
}

bool DocumentFiles::AskSaveFileName() {
  auto name = dialogs_.AskFileName(kSaveAsDialog, current_);
  if (!name || name->empty()) return false;
  current_ = *name;
  return true;
}

bool DocumentFiles::ConfirmSaveChanges(const char* caption) {
  if (!doc_.IsModified()) return true;
  switch (dialogs_.AskYesNoCancel(kUnsavedText, caption)) {
    case Answer::No:
      return true;
    case Answer::Cancel:
      return false;
    case Answer::Yes:
      break;
  }
  // A document without a name needs one before it can be written; cancelling that dialog counts as
  // cancelling the whole action.
  if (current_.empty() && !AskSaveFileName()) return false;
  return WriteDocumentFile();
}

bool DocumentFiles::ImportSmfFile() {
  doc_.BackupImage();
  auto scratch = doc_.Scratch();
  std::fill(scratch.begin(), scratch.end(), uint8_t{0});
  const auto fail = [&] {
    doc_.RestoreImage();
    return Fail(kReadFailedText, kReadFailedCaption);
  };
  const auto bytes = ReadFileBytes(import_, doc::kImageSize);
  if (!bytes) return fail();
  // The MIDI bytes wait in the scratch buffer because the image is the converter's output.
  std::copy(bytes->begin(), bytes->end(), scratch.begin());

  // The current document's percussion key map goes with the import.
  std::array<uint8_t, kPercussionKeyMapSize> drum_map{};
  // The map must be copied out before the conversion overwrites the image it lives in. Without a
  // document it stays all zeros.
  if (has_document_) {
    const uint64_t map = uint64_t{doc::DirEntryStream(doc_, doc::kDirOffset)} + doc::sh::kPercussionKeyMap;
    for (size_t i = 0; i < drum_map.size(); ++i) drum_map[i] = doc_.U8(map + i);
  }
  auto image = doc_.Image();
  S2N_ConvArg arg{};
  arg.output = image.data();
  arg.capacity = static_cast<uint32_t>(image.size());
  arg.read = SmfReadCallback;
  arg.flats = import_flats_ ? 1 : 0;
  arg.drum_mode = 1;
  arg.drum_map = drum_map.data();
  int32_t result;
  {
    // Only the bytes really read are offered as the source, not the zeroed rest of the buffer.
    const auto source = scratch.first(bytes->size());
    ImportSourceScope scope(source);
    result = vexil_.ImportSmf(arg, source);
  }
  if (result < 0 || !doc::ValidateDocument(doc_).ok) return fail();
  current_ = ReplaceExtension(import_, ".mdf");
  has_document_ = true;
  return true;
}

bool DocumentFiles::OpenFile(const std::string& path) {
  if (HasMdfExtension(path)) {
    // ReadDocumentFile takes its path from current_, so the name is changed first and put back if
    // the read fails.
    const std::string saved = current_;
    current_ = path;
    if (ReadDocumentFile()) return true;
    current_ = saved;
    return false;
  }
  const std::string saved_import = import_, saved_current = current_;
  import_ = path;
  if (ImportSmfFile()) return true;
  import_ = saved_import;
  current_ = saved_current;
  return false;
}

void DocumentFiles::LoadStartupDocument(const std::optional<std::string>& argument, const std::string& program_folder) {
  if (argument && OpenFile(*argument)) {
    UpdateTitleText();
    return;
  }
  // The default document; without it (or when it is not a sound document) the image stays
  // empty and the view shows nothing.
  if (auto bytes = ReadFileBytes(program_folder + kDefaultDocumentName, doc::kImageSize)) {
    doc_.Assign(*bytes);
    has_document_ = doc::ValidateDocument(doc_).ok;
    // Clearing removes the bytes that failed validation, so the view does not walk them.
    if (!has_document_) doc_.Clear();
  }
  doc_.ClearModified();
}

bool DocumentFiles::OpenCommand() {
  // Asked before the file dialog, so the old document is saved or given up while it is still in
  // the image.
  if (!ConfirmSaveChanges()) return false;
  auto name = dialogs_.AskFileName(kOpenDialog, current_);
  if (!name) return false;
  const std::string saved = current_;
  current_ = *name;
  if (ReadDocumentFile()) return true;
  current_ = saved;
  return false;
}

bool DocumentFiles::ImportCommand() {
  if (!ConfirmSaveChanges()) return false;
  auto name = dialogs_.AskFileName(kImportDialog, import_);
  if (!name) return false;
  const std::string saved_import = import_, saved_current = current_;
  import_ = *name;
  if (ImportSmfFile()) return true;
  import_ = saved_import;
  current_ = saved_current;
  return false;
}

bool DocumentFiles::SaveCommand() {
  if (current_.empty()) {
    if (!AskSaveFileName()) return false;
    UpdateTitleText();
  }
  return WriteDocumentFile();
}

}  // namespace melodar::app
