// Reading, converting, importing and saving documents, and the names that go with them. The
// image, its backup and the scratch buffer are the Document's; the dialogs are asked through
// the Dialogs interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/vexil_library.h"
#include "core/doc/document.h"

namespace melodar::app {

// At most `limit` bytes of a regular file; nothing when it cannot be opened or is no regular
// file (a pipe or device would block or never end).
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t limit);

class DocumentFiles {
 public:
  DocumentFiles(doc::Document& doc, Dialogs& dialogs, const VexilLibrary& vexil);

  const std::string& CurrentFileName() const { return current_; }
  const std::string& ImportFileName() const { return import_; }
  void SetCurrentFileName(std::string name) { current_ = std::move(name); }
  void SetImportFileName(std::string name) { import_ = std::move(name); }
  std::string TitleText() const { return title_; }
  void UpdateTitleText();
  // Whether the image holds a sound document (false for an all-zero image).
  bool HasDocument() const { return has_document_; }
  // The spelling choice of the recording window, handed to imports.
  void SetImportFlats(bool flats) { import_flats_ = flats; }

  // CurrentFileName -> image. On failure the previous image comes back and the read-failure
  // message is shown.
  bool ReadDocumentFile();
  // image -> CurrentFileName, atomically. Failure shows the write-failure message and leaves
  // the document modified.
  bool WriteDocumentFile();
  bool AskSaveFileName();
  // The unsaved-changes question; false when the user cancels or the save fails.
  bool ConfirmSaveChanges(const char* caption = kUnsavedCaption);
  // ImportFileName (a Standard MIDI File) -> image, then the derived ".mdf" name.
  bool ImportSmfFile();

  // A ".mdf" name is read, anything else imported; the names come back on failure. No
  // question about unsaved changes (the caller asked).
  bool OpenFile(const std::string& path);

  // The file named at start-up, else the default document beside the program.
  void LoadStartupDocument(const std::optional<std::string>& argument, const std::string& program_folder);

  // The file commands. True when a new document was loaded (the caller then finishes the
  // load on the view); the save command is true when the document was written.
  bool OpenCommand();
  bool ImportCommand();
  bool SaveCommand();

 private:
  bool Fail(const char* text, const char* caption);
  doc::Document& doc_;
  Dialogs& dialogs_;
  const VexilLibrary& vexil_;
  std::string current_;
  std::string import_;
  std::string title_;
  bool has_document_ = false;
  bool import_flats_ = false;
};

}  // namespace melodar::app
