// Dialogs that answer from a script and remember what they were asked.
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace melodar::app {

// Stands in for the user in tests: each call is recorded, and the two that need a reply take the
// next one from a queue the test fills beforehand. Replies are used up in order, and an empty
// queue acts as a cancel, so an unscripted question never blocks.
struct FakeDialogs final : Dialogs {
  struct Shown {
    std::string text, caption;
  };
  std::vector<Shown> errors, infos, questions;
  std::deque<Answer> answers;
  std::deque<std::optional<std::string>> file_names;
  std::vector<std::string> dialog_titles;

  void ShowError(std::string_view text, std::string_view caption) override {
    errors.push_back({std::string(text), std::string(caption)});
  }
  void ShowInfo(std::string_view text, std::string_view caption) override {
    infos.push_back({std::string(text), std::string(caption)});
  }
  Answer AskYesNoCancel(std::string_view text, std::string_view caption) override {
    questions.push_back({std::string(text), std::string(caption)});
    if (answers.empty()) return Answer::Cancel;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Only the title is kept from the request. A queued nullopt scripts a cancelled dialog and looks
  // the same to the caller as a queue that has run out.
  std::optional<std::string> AskFileName(const FileDialogSpec& spec, const std::string&) override {
    dialog_titles.push_back(spec.title);
    if (file_names.empty()) return std::nullopt;
    auto n = file_names.front();
    file_names.pop_front();
    return n;
  }
};

// A file that cannot be opened gives an empty vector, just like an empty file.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary stream closes at the end of this statement, so a following ReadAll sees the
  // bytes.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

inline std::string TempDir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("melodar_app_" + name + "_" + std::to_string(getpid()));
  // A second call with the same name in one process empties the earlier directory.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace melodar::app
