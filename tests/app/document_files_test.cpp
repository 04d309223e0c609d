/*
 * Checks reading, importing and saving of documents on real files in a scratch folder, with the
 * user's answers and file names queued in fake dialogs. Before each test the fixture loads the
 * library and opens first.mdf, so a refused read can be judged by whether that image and name are
 * still there. Current documents, older versions and MIDI files all go in through OpenFile, and
 * the last two need the loaded library. Saving goes under the current name, or under one asked for
 * when there is none.
 */
#include "app/document_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/doc/directory.h"
#include "core/doc/format.h"
#include "core/doc/song_header.h"
#include "core/doc/validate.h"
#include "tests/app/fake_dialogs.h"
#include "tests/support/doc_builder.h"
#include "tests/support/old_doc_builder.h"
#include "vexil/smf/smf_import.h"

namespace melodar::app {
namespace {

namespace fs = std::filesystem;
using testing::DocBuilder;
using testing::OldDocBuilder;

class DocumentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the library
    // or the first document.
    ASSERT_TRUE(vexil_.Load(VEXIL_SO_PATH)) << vexil_.error();
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The document that is open before each case.
    first_ = DocBuilder().SongHeaderByte(doc::sh::kTempo, 99).Build();
    WriteAll(dir_ + "/first.mdf", first_);
    // The name is set first because ReadDocumentFile takes no path and reads the file under the
    // current name.
    files_.SetCurrentFileName(dir_ + "/first.mdf");
    ASSERT_TRUE(files_.ReadDocumentFile());
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool ImageIs(const std::vector<uint8_t>& bytes) const {
    // The lengths are compared first, so the comparison covers exactly the document and leaves out
    // what the image holds beyond it.
    return doc_.Length() == bytes.size() && std::equal(bytes.begin(), bytes.end(), doc_.Image().begin());
  }

  doc::Document doc_;
  FakeDialogs dialogs_;
  VexilLibrary vexil_;
  // Initialised from the three members above, which must therefore stay declared before it.
  DocumentFiles files_{doc_, dialogs_, vexil_};
  std::string dir_;
  std::vector<uint8_t> first_;
};

TEST_F(DocumentFilesTest, FailedReadsRestoreTheDocumentAndTheNameAndSayWhy) {
  std::vector<uint8_t> bad_directory = DocBuilder().Build();
  bad_directory[doc::kEndEntry + 2] = 0xFF;  // end entry offset beyond the image
  bad_directory[doc::kEndEntry + 5] = 0x7F;
  std::vector<uint8_t> truncated_old = OldDocBuilder::Doc4x("Vorna ver4.1 Dsc").Build();
  // Half the file still begins with the old version's magic, so it is taken for an older document
  // and it is the library that has to refuse it.
  truncated_old.resize(truncated_old.size() / 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file
  } cases[] = {
      {"missing file", {}},
      {"not a document", {'h', 'e', 'l', 'l', 'o'}},
      {"current magic, broken directory", bad_directory},
      {"older version the library refuses", truncated_old},
      {"unknown magic", std::vector<uint8_t>(4000, 0x41)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_ + "/case.mdf";
    // All rows use the same path. Without the removal, a file left by another row would stand in
    // place of the missing one.
    fs::remove(path);
    if (!c.bytes.empty()) WriteAll(path, c.bytes);
    dialogs_.errors.clear();
    EXPECT_FALSE(files_.OpenFile(path));
    // Compared with the first document after each row, so a row also fails if the one before it
    // left the document damaged.
    EXPECT_TRUE(ImageIs(first_));
    EXPECT_EQ(files_.CurrentFileName(), dir_ + "/first.mdf");
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].text, "このファイルは読み込みできません。");
    EXPECT_EQ(dialogs_.errors[0].caption, "ファイル");
  }
}

TEST_F(DocumentFilesTest, OlderVersionIsUpgradedThroughTheLibrary) {
  // The extension in capitals must be accepted too, and the name is kept as it was given.
  const std::string path = dir_ + "/old.MDF";
  WriteAll(path, OldDocBuilder::Doc4x("Vorna ver4.1 Dsc").Title("Old").Build());
  ASSERT_TRUE(files_.OpenFile(path));
  EXPECT_TRUE(dialogs_.errors.empty());
  // The upgrade also replaces the magic: ver4.1 was written to the file, ver5.0 is in the image.
  EXPECT_EQ(std::string(doc_.Image().begin(), doc_.Image().begin() + 16), "Vorna ver5.0 Dsc");
  EXPECT_TRUE(doc::ValidateDocument(doc_).ok);
  EXPECT_EQ(files_.CurrentFileName(), path);
}

TEST_F(DocumentFilesTest, ImportsAStandardMidiFileAndDerivesTheName) {
  const std::string mid = std::string(MELODAR_OPENMSX_DIR) + "/5432gone_redfarn.mid";
  if (!fs::exists(mid)) GTEST_SKIP() << "openttd-openmsx missing";
  const std::string local = dir_ + "/tune.mid";
  fs::copy_file(mid, local);
  // An earlier import name is put in place so that the check below shows the import replacing it.
  files_.SetImportFileName("/earlier.mid");
  ASSERT_TRUE(files_.OpenFile(local));
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/tune.mdf");
  EXPECT_EQ(files_.ImportFileName(), local);
  EXPECT_TRUE(doc::ValidateDocument(doc_).ok);
  EXPECT_FALSE(ImageIs(first_));

  // A file the library refuses: the imported document and both names stay.
  std::vector<uint8_t> kept(doc_.Bytes().begin(), doc_.Bytes().end());
  WriteAll(dir_ + "/bad.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 9});
  EXPECT_FALSE(files_.OpenFile(dir_ + "/bad.mid"));
  EXPECT_TRUE(ImageIs(kept));
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/tune.mdf");
  EXPECT_EQ(files_.ImportFileName(), local);
  // The list was never cleared in this test, so one entry means that the import that worked
  // reported nothing and the refused one reported once.
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].caption, "ファイル");
}

// What mdftool import makes of the bytes: the library told the file's size.
bool ToolImportAccepts(const std::vector<uint8_t>& file) {
  vexil::SmfImportRequest request;
  request.input_size = static_cast<uint32_t>(file.size());
  request.read = vexil::ReadFromBytes(file);
  request.drum_mode = true;
  // The importer gets room for the largest image; the document it makes may be shorter.
  std::vector<uint8_t> image(doc::kImageSize);
  vexil::SmfImporter importer;
  const int32_t size = importer.Run(request, image);
  // A negative size means refusal, and the && keeps it from being cast to a huge unsigned length.
  // Only the part that was written is validated.
  return size >= 0 && doc::ValidateDocument(std::span<const uint8_t>(image).first(static_cast<size_t>(size))).ok;
}

// The program and mdftool import read a Standard MIDI File the same way. Real files cut short
// (inside the header, inside a chunk header, inside a track, a byte or three before the end,
// which the reader would otherwise fill with zeros) are refused where the tool refuses them,
// with the read-failure message; whole files are taken by both.
TEST_F(DocumentFilesTest, ATruncatedStandardMidiFileIsRefusedAsTheToolRefusesIt) {
  std::vector<fs::path> sources;
  for (const char* name : {"5432gone_redfarn.mid", "be_sharp_bw_redfarn.mid"})
    if (fs::exists(fs::path(MELODAR_OPENMSX_DIR) / name)) sources.push_back(fs::path(MELODAR_OPENMSX_DIR) / name);
  for (const char* name : {"MIDIOkFormat0.mid", "MIDIOkFormat1.mid", "MIDIOkFormat1-lyrics.mid"})
    if (fs::exists(fs::path(MELODAR_MIDIFILE_SOUNDS) / name)) sources.push_back(fs::path(MELODAR_MIDIFILE_SOUNDS) / name);
  if (sources.empty()) GTEST_SKIP() << "no Standard MIDI Files to cut";
  int refused_cuts = 0;
  for (const fs::path& source : sources) {
    const std::vector<uint8_t> whole = ReadAll(source.string());
    // The first entry is the whole file. A MIDI header takes 14 bytes and a chunk header 8, so 10
    // ends inside the header, 16 and 20 inside the first chunk header, and 25 just after it.
    std::vector<size_t> cuts = {whole.size(), whole.size() - 1, whole.size() - 3, 10, 16, 20, 25};
    // Seven more cuts at even eighths: a file of 800 bytes is cut at 100, 200 and so on up to 700.
    for (size_t k = 1; k < 8; ++k) cuts.push_back(whole.size() * k / 8);
    for (const size_t cut : cuts) {
      SCOPED_TRACE(source.filename().string() + " cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
      const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const std::string local = dir_ + "/part.mid";
      WriteAll(local, part);
      dialogs_.errors.clear();
      const bool tool = ToolImportAccepts(part);
      const bool program = files_.OpenFile(local);
      // A cut file need not be refused; what counts is that both readers decide alike.
      EXPECT_EQ(program, tool);
      // Agreement alone would also hold if both refused everything, so whole files must be taken.
      if (cut == whole.size()) {
        EXPECT_TRUE(program);
      }
      if (!program) {
        ++refused_cuts;
        ASSERT_EQ(dialogs_.errors.size(), 1u);
        EXPECT_EQ(dialogs_.errors[0].text, "このファイルは読み込みできません。");
        EXPECT_EQ(dialogs_.errors[0].caption, "ファイル");
      }
    }
  }
  // Guards against a run in which no cut was refused and the checks of the message were never
  // reached.
  EXPECT_GT(refused_cuts, 0);
}

TEST_F(DocumentFilesTest, ReadingAPipeOrAFolderIsRefusedNotAwaited) {
  const std::string fifo = dir_ + "/pipe.mdf";
  // Nothing writes to this pipe, so an ordinary blocking open for reading would wait forever and
  // hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(files_.OpenFile(fifo));
  fs::create_directories(dir_ + "/folder.mdf");
  EXPECT_FALSE(files_.OpenFile(dir_ + "/folder.mdf"));
  EXPECT_TRUE(ImageIs(first_));
}

TEST_F(DocumentFilesTest, SaveWritesTheDocumentAtomicallyAndClearsModified) {
  const std::string path = dir_ + "/saved.mdf";
  WriteAll(path, {1, 2, 3});  // replaced whole
  files_.SetCurrentFileName(path);
  doc_.SetModified();
  ASSERT_TRUE(files_.WriteDocumentFile());
  EXPECT_FALSE(doc_.IsModified());
  // The image still holds the bytes read from first.mdf, as SetModified only sets the mark; the
  // saved file must match them exactly, with nothing left of the three old bytes.
  EXPECT_EQ(ReadAll(path), first_);
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().string().find(".XXXXXX"), std::string::npos);
}

TEST_F(DocumentFilesTest, FailedSaveKeepsModifiedAndTheOldFile) {
  doc_.SetModified();
  // The folder does not exist, so the file cannot be created there.
  files_.SetCurrentFileName(dir_ + "/no/such/folder/x.mdf");
  EXPECT_FALSE(files_.WriteDocumentFile());
  // The mark has to survive a failed save, since ConfirmSaveChanges asks only while it is set.
  EXPECT_TRUE(doc_.IsModified());
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "書き込みできません。");
  EXPECT_EQ(dialogs_.errors[0].caption, "保存");
}

TEST_F(DocumentFilesTest, ConfirmSaveChanges) {
  struct Case {
    const char* what;
    bool modified;
    std::string name;
    Answer answer;
    std::optional<std::string> dialog;  // the Save As answer
    // True lets the caller go on, false tells it to stop: after Cancel, or when the name dialog is
    // cancelled.
    bool result;
    bool written;
  } cases[] = {
      {"unmodified: no question", false, "n.mdf", Answer::Cancel, std::nullopt, true, false},
      {"No drops the changes", true, "n.mdf", Answer::No, std::nullopt, true, false},
      {"Cancel keeps them", true, "n.mdf", Answer::Cancel, std::nullopt, false, false},
      {"Yes saves under the name", true, "n.mdf", Answer::Yes, std::nullopt, true, true},
      {"Yes without a name asks one", true, "", Answer::Yes, "n.mdf", true, true},
      {"Yes, name dialog cancelled", true, "", Answer::Yes, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir_ + "/n.mdf";
    // Removed for each row, so that an existing file afterwards was written by that row.
    fs::remove(target);
    // An empty name is passed on as it is; with the folder in front it would no longer count as
    // having no name.
    files_.SetCurrentFileName(c.name.empty() ? "" : dir_ + "/" + c.name);
    if (c.modified) doc_.SetModified();
    else doc_.ClearModified();
    dialogs_.questions.clear();
    // Queued for the unmodified row as well, where it must stay unused: a Cancel taken there would
    // turn the result to false.
    dialogs_.answers = {c.answer};
    dialogs_.file_names.clear();
    // With no name queued, the Save As dialog acts as cancelled.
    if (c.dialog) dialogs_.file_names.push_back(dir_ + "/" + *c.dialog);
    EXPECT_EQ(files_.ConfirmSaveChanges(), c.result);
    EXPECT_EQ(fs::exists(target), c.written);
    EXPECT_EQ(dialogs_.questions.size(), c.modified ? 1u : 0u);
    if (c.modified) {
      EXPECT_EQ(dialogs_.questions[0].text, "変更されています。保存しますか？\n");
      EXPECT_EQ(dialogs_.questions[0].caption, "Melodar View");
    }
  }
}

TEST_F(DocumentFilesTest, OpenCommandCancelledLeavesEverythingAndNoChangesAreAsked) {
  files_.SetImportFileName("/x.mid");
  // No file name is queued, so the dialog is shown and cancelled, and image and both names must
  // stay as they were.
  EXPECT_FALSE(files_.OpenCommand());
  EXPECT_EQ(dialogs_.dialog_titles, std::vector<std::string>{"ファイルを開く"});
  EXPECT_TRUE(ImageIs(first_));
  EXPECT_EQ(files_.CurrentFileName(), dir_ + "/first.mdf");
  EXPECT_EQ(files_.ImportFileName(), "/x.mid");

  // A successful read empties the import name.
  const auto second = DocBuilder().SongHeaderByte(doc::sh::kTempo, 150).Build();
  WriteAll(dir_ + "/second.mdf", second);
  dialogs_.file_names = {dir_ + "/second.mdf"};
  EXPECT_TRUE(files_.OpenCommand());
  EXPECT_TRUE(ImageIs(second));
  EXPECT_EQ(files_.ImportFileName(), "");
}

TEST_F(DocumentFilesTest, StartupDocument) {
  // The slash at the end is needed, as the default document's name is added straight to the folder
  // here.
  const std::string folder = dir_ + "/prog/";
  fs::create_directories(folder);
  const auto vavi = DocBuilder().SongHeaderByte(doc::sh::kTempo, 77).Build();
  WriteAll(folder + "Vavi.sat", vavi);
  struct Case {
    const char* what;
    std::optional<std::string> argument;
    bool want_vavi;
    std::string title;
  } cases[] = {
      {"no argument: the default document", std::nullopt, true, "Korvane Melodar View"},
      {"unreadable argument: the default document", dir_ + "/missing.mdf", true, "Korvane Melodar View"},
      {"readable argument", dir_ + "/first.mdf", false, "first  - Korvane Melodar View"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each row, not the fixture's, so that the program's start with nothing
    // loaded is what gets tested.
    doc::Document d;
    DocumentFiles f(d, dialogs_, vexil_);
    f.LoadStartupDocument(c.argument, folder);
    EXPECT_TRUE(f.HasDocument());
    EXPECT_EQ(d.Length(), c.want_vavi ? vavi.size() : first_.size());
    // The tempo tells the two documents apart, as they are built alike except for that byte: 77 is
    // the default document, 99 is first.mdf.
    EXPECT_EQ(d.U8(doc::DirEntryStream(d, doc::kDirOffset) + doc::sh::kTempo), c.want_vavi ? 77 : 99);
    EXPECT_EQ(f.TitleText(), c.title);
    // The default document leaves the current name empty, so saving it asks for a name and does
    // not write over it.
    EXPECT_EQ(f.CurrentFileName().empty(), c.want_vavi);
  }
  // A damaged default document leaves the image empty, not half a document.
  WriteAll(folder + "Vavi.sat", std::vector<uint8_t>(100, 0xEE));
  doc::Document d;
  DocumentFiles f(d, dialogs_, vexil_);
  f.LoadStartupDocument(std::nullopt, folder);
  EXPECT_FALSE(f.HasDocument());
  // The damaged file is filled with 0xEE, so a 0 in the first byte shows that none of it was left
  // in the image.
  EXPECT_EQ(d.U8(0), 0);
}

}  // namespace
}  // namespace melodar::app
