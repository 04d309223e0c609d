/*
 * Exercises the settings file on disk, from locating its folder through parsing and formatting to
 * replacing a file atomically. Most tests either save a record and load it back, or put raw text
 * or some other object at the file's path. Content that cannot be used has to load as the built-in
 * record, and a save that cannot be done has to return false. The fixture gives each test its own
 * temporary directory as the root.
 */
#include "platform/settings/settings_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/files/atomic_output.h"

namespace melodar::platform {
namespace {

namespace fs = std::filesystem;

// Creates a new directory before each test and removes the whole tree afterwards, so no test sees
// the files of another.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal. If it fails, the fatal assertion in SetUp keeps the test body from
    // running.
    char tmpl[] = "/tmp/melodar_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Creates the parent folders and replaces the file. Binary mode keeps zero bytes and line
  // endings as given.
  void WriteRaw(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string root_;
};

TEST_F(SettingsFileTest, FolderFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied, because the pointer from getenv may no longer hold the old value after setenv.
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  EXPECT_EQ(SettingsFolder(), root_ + "/Korvane/MelodarView5");
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  EXPECT_NE(SettingsFolder(), "relative/path/Korvane/MelodarView5");
  // A variable that was not set before is removed again, since setting it to an empty text would
  // leave a different environment for later tests.
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsFileTest, OptionsRoundTripAndOtherValuesSurvive) {
  SettingsFile file(root_ + "/Korvane/MelodarView5");
  ASSERT_TRUE(file.Write("OTHER", std::vector<uint8_t>{1, 2, 3}));
  OptionsRecord o;
  o.SetZoomIndex(2);
  o.SetMidiOutName("FLUID Synth");
  // Fills the first 44 bytes, the window placement, with a pattern that is not a sensible
  // placement: the bytes must come back as they are. The product wraps at 256, so the last one, 43
  // * 7 = 301, is stored as 45.
  for (size_t i = 0; i < 44; ++i) o.Bytes()[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(SaveOptionsRecord(file, o));
  const OptionsRecord back = LoadOptionsRecord(file);
  EXPECT_TRUE(std::equal(back.Bytes().begin(), back.Bytes().end(), o.Bytes().begin()));
  EXPECT_EQ(file.Read("OTHER"), (std::vector<uint8_t>{1, 2, 3}));
  // Private: the folder is the user's alone.
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/Korvane/MelodarView5").c_str(), &st), 0);
  // The mask 0077 covers all rights of the group and of others.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // No temporary file is left beside it.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(root_ + "/Korvane/MelodarView5")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, DamagedFilesReadAsDefaults) {
  const std::string folder = root_ + "/cfg";
  const std::string path = folder + "/settings";
  // The explicit length 11 counts the 9 characters of the value line, a zero byte and 0xFF;
  // without it the string would end at the zero.
  const std::string cases[] = {
      "OPTION=0",                       // odd digit count
      "OPTION=ZZ",                      // not hex
      "no equals sign here",            // not a value line
      "OPT ION=00",                     // bad name
      std::string("OPTION=00\0\xff", 11),
      std::string(70000, 'A'),          // beyond the size limit
      "\xff\xfe\x00garbage",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    WriteRaw(path, text);
    SettingsFile file(folder);
    const OptionsRecord o = LoadOptionsRecord(file);
    EXPECT_TRUE(std::equal(o.Bytes().begin(), o.Bytes().end(), OptionsRecord().Bytes().begin()));
  }
}

// Something else in the settings' place reads as no file, at once: a pipe with no writer would
// hold a reading open for ever.
TEST_F(SettingsFileTest, WhatIsNotARegularFileReadsAsDefaultsWithoutWaiting) {
  const std::string folder = root_ + "/cfg";
  const std::string path = folder + "/settings";
  fs::create_directories(folder);
  // This pipe lies outside the settings folder and serves as the target of the symbolic link case.
  const std::string fifo = root_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each maker puts one unsuitable object at the settings path. A link to /dev/zero opens at once
  // but never comes to an end, so a reader that only guarded against pipes would still hang there.
  const std::function<void()> makers[] = {
      [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
      [&] { fs::create_symlink(fifo, path); },
      [&] { fs::create_symlink("/dev/zero", path); },
      [&] { fs::create_directory(path); },
  };
  for (size_t i = 0; i < std::size(makers); ++i) {
    SCOPED_TRACE(i);
    // Removes a link itself and not its target, so the outer pipe is still there after its case.
    fs::remove_all(path);
    makers[i]();
    // Runs on another thread so that the wait can time out. The future's destructor waits for that
    // thread, so a stuck reader has to be released before FAIL leaves the function.
    auto read = std::async(std::launch::async, [&] { return LoadOptionsRecord(SettingsFile(folder)); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Lets a reader stuck in the open go, so that the failure is reported rather than hung.
      for (const std::string& p : {path, fifo}) close(open(p.c_str(), O_WRONLY | O_NONBLOCK));
      FAIL() << "the reading waits";
    }
    const OptionsRecord o = read.get();
    EXPECT_TRUE(std::equal(o.Bytes().begin(), o.Bytes().end(), OptionsRecord().Bytes().begin()));
    // Nor does saving wait: it is skipped, and what stands there stays.
    SettingsFile file(folder);
    auto save = std::async(std::launch::async, [&] { return SaveOptionsRecord(file, o); });
    if (save.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // A saver stuck in opening a pipe waits for a reader, so here the read end is opened, the
      // opposite of the case above.
      for (const std::string& p : {path, fifo}) close(open(p.c_str(), O_RDONLY | O_NONBLOCK));
      FAIL() << "the saving waits";
    }
    EXPECT_FALSE(save.get());
  }
  EXPECT_TRUE(fs::is_directory(path));  // the last case stayed as it was
}

// A save killed at its last step leaves its copy under a hidden name; the next start takes it away.
TEST_F(SettingsFileTest, TheStartRemovesWhatAKilledSaveLeft) {
  SettingsFile file(root_ + "/cfg");
  OptionsRecord o;
  // Zoom 0 differs from the default 1, so reading 0 below shows that the saved file was used and
  // not the defaults.
  o.SetZoomIndex(0);
  ASSERT_TRUE(SaveOptionsRecord(file, o));
  WriteRaw(root_ + "/cfg/.settings.q1w2e3r4t5", "OPTION=00\n");
  // The leftover was written after the SettingsFile object was made, so this load is the call that
  // has to remove it.
  EXPECT_EQ(LoadOptionsRecord(file).ZoomIndex(), 0u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ + "/cfg")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings"});
}

TEST_F(SettingsFileTest, ShortValueSuppliesOnlyItsBytes) {
  const std::string folder = root_ + "/cfg";
  // 0x4D bytes: up to and including the low byte of the zoom index.
  std::string hex(0x4C * 2, '0');
  hex += "02";
  // The comment line and the CRLF ending must be accepted. The 76 zero bytes replace defaults such
  // as the input item code 0xC0, while the device name at 0x50 lies beyond the value.
  WriteRaw(folder + "/settings", "# comment\nOPTION=" + hex + "\r\n");
  const OptionsRecord o = LoadOptionsRecord(SettingsFile(folder));
  EXPECT_EQ(o.ZoomIndex(), 2u);
  EXPECT_EQ(o.InputItemCode(), 0u);
  EXPECT_EQ(o.MidiOutName(), "Roland VSC");
}

TEST_F(SettingsFileTest, RandomBytesNeverCrashTheReader) {
  // A fixed seed gives the same 300 texts on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    std::string text(rng() % 400, '\0');
    // The literal has 29 characters; index 29 is its terminating zero, so zero bytes occur in the
    // texts too.
    for (auto& c : text) c = static_cast<char>("OPTION=0123456789ABCDEFxyz\n\r#"[rng() % 30]);
    auto values = ParseSettings(text);
    if (values) {
      // Whatever the parser accepts must come back equal after formatting and parsing again.
      auto again = ParseSettings(FormatSettings(*values));
      ASSERT_TRUE(again);
      EXPECT_EQ(*again, *values);
    }
  }
}

TEST_F(SettingsFileTest, UnwritableFolderFailsWithoutTouchingAnything) {
  if (getuid() == 0) GTEST_SKIP() << "root writes everywhere";
  const std::string locked = root_ + "/locked";
  fs::create_directories(locked);
  // Mode 0500 lets the owner list and enter the folder but create nothing in it, so the subfolders
  // cannot be made. Root is not bound by this, hence the skip.
  chmod(locked.c_str(), 0500);
  SettingsFile file(locked + "/Korvane/MelodarView5");
  EXPECT_FALSE(SaveOptionsRecord(file, OptionsRecord()));
  // Gives the write right back so that TearDown can remove anything inside.
  chmod(locked.c_str(), 0700);
}

TEST_F(SettingsFileTest, AtomicWriteReplacesAndKeepsPermissions) {
  const std::string path = root_ + "/f.bin";
  WriteRaw(path, "old contents");
  chmod(path.c_str(), 0640);
  const std::vector<uint8_t> bytes = {9, 8, 7};
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(path, bytes, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, std::string("\x09\x08\x07"));
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Missing parent folders are not created: the write fails and has to say why in error.
  EXPECT_FALSE(WriteFileAtomically(root_ + "/missing/dir/f.bin", bytes, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace melodar::platform
