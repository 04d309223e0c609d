// One exit-status rule for every command (2 usage error, 1 input or output refused), and
// refusals that say why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tests/mdftool/mdftool_support.h"
#include "tests/mdftool/tool_process.h"
#include "tests/support/doc_builder.h"
#include "tests/support/old_doc_builder.h"

namespace melodar::testing {
namespace {

namespace fs = std::filesystem;

// Holds what the tests of the exit-status rule share: a folder with one good document, and a way
// to name paths inside it. Each test runs the tool as a process through RunTool and judges it by
// its exit code and by a piece of its printed text.
class MdftoolStatus : public ::testing::Test {
 protected:
  // Tests run side by side: each has a folder of its own.
  void SetUp() override {
    // The test's own name goes into the folder name, so what one test writes cannot show up in
    // another's folder listing.
    dir_ = TestDir(std::string("exit_status-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tiny score of two notes: good enough for every command that reads it here, and far too
    // short to have a page 99 or a measure 500.
    WriteBytes(dir_ / "good.mdf",
               DocBuilder().Staff(1, StreamBuilder().Clef(0).Time(4, 4).N(0x40, 96).Bar().N(0x42, 96).Bar(0x50).End()).Build());
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

struct StatusCase {
  std::vector<std::string> args;
  int status;
  std::string says;  // part of what the tool printed
};

// Runs the cases in order with non-fatal checks, so one wrong message does not hide the cases
// after it.
void ExpectCases(const std::vector<StatusCase>& cases) {
  for (const StatusCase& c : cases) {
    std::string line;
    // The joined line is only for the failure trace; the tool gets the arguments as separate
    // strings, so no quoting is involved.
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ProcessResult r = RunTool(c.args);
    EXPECT_EQ(r.exit_code, c.status) << r.out;
    // The match is on a substring, so a case pins just the words it gives. An empty text would
    // match any output.
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// Every command with a bad value of each of its options, an unknown option, a missing value,
// a missing or extra argument: all usage errors, told before any input is read.
TEST_F(MdftoolStatus, EveryUsageErrorIsTwo) {
  // The inputs named here are real ones, so a refusal cannot be put down to a missing file. The
  // output path lies in the test's folder, where the listing at the end would show anything
  // written to it.
  const std::string doc = P("good.mdf"), mid = MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid", out = P("out");
  // One byte over the limit of 40 that the expected message states.
  const std::string long_title(41, 'T');
  // Numeric options are tried just outside what they take, such as tempo 0 and 256 or measures -1
  // and 65536, and with text that is no number. Where the expected text is only the option's name,
  // the message must name the culprit but its wording is left free.
  ExpectCases({
      {{"info"}, 2, "input file is missing"},
      {{"info", doc, doc}, 2, "unexpected argument"},
      {{"info", doc, "--verbose"}, 2, "unknown option --verbose"},
      {{"validate"}, 2, "usage: mdftool validate FILE"},
      {{"validate", doc, "-o", out}, 2, "unknown option -o"},
      {{"new"}, 2, "-o is required"},
      {{"new", "-o"}, 2, "-o wants a value"},
      {{"new", "-o", out, "extra"}, 2, "unexpected argument extra"},
      {{"new", "-o", out, "--time", "3"}, 2, "--time"},
      {{"new", "-o", out, "--time", "0/4"}, 2, "--time"},
      {{"new", "-o", out, "--key", "8"}, 2, "--key"},
      {{"new", "-o", out, "--key", "x"}, 2, "--key"},
      {{"new", "-o", out, "--tempo", "0"}, 2, "--tempo"},
      {{"new", "-o", out, "--tempo", "256"}, 2, "--tempo"},
      {{"new", "-o", out, "--measures", "-1"}, 2, "--measures"},
      {{"new", "-o", out, "--measures", "65536"}, 2, "--measures"},
      {{"new", "-o", out, "--title", long_title}, 2, "--title holds at most 40 bytes"},
      {{"new", "-o", out, "--types", "0,,6"}, 2, "--types"},
      {{"new", "-o", out, "--types", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}, 2, "--types"},
      {{"new", "-o", out, "--tempo"}, 2, "--tempo wants a value"},
      {{"new", "-o", out, "-o", out}, 2, "-o is given twice"},
      {{"upgrade", doc}, 2, "-o is required"},
      {{"upgrade", "-o", out}, 2, "input file is missing"},
      {{"upgrade", doc, "-o", out, "--force"}, 2, "unknown option --force"},
      {{"import", mid}, 2, "-o is required"},
      {{"import", mid, "-o", out, "--quantize", "3"}, 2, "--quantize is 32, 16, 8 or 4"},
      {{"import", mid, "-o", out, "--quantize"}, 2, "--quantize wants a value"},
      {{"import", mid, "-o", out, "--flat"}, 2, "unknown option --flat"},
      {{"export", doc}, 2, "-o is required"},
      {{"export", doc, "-o", out, "--setup"}, 2, "unknown option --setup"},
      {{"perform"}, 2, "input file is missing"},
      {{"perform", doc, "--from-measure", "2"}, 2, "unknown option --from-measure"},
      {{"render", doc}, 2, "-o is required"},
      {{"render", doc, "-o", P("out.txt")}, 2, "-o must name a .png, .pdf or .svg file"},
      {{"render", doc, "-o", P("out.png"), "--page", "0"}, 2, "--page"},
      {{"render", doc, "-o", P("out.png"), "--page", "x"}, 2, "--page"},
      {{"render", doc, "-o", P("out.png"), "--zoom", "75"}, 2, "--zoom is 50, 100 or 200"},
      {{"render", doc, "-o", P("out.pdf"), "--print-size", "33"}, 2, "--print-size"},
      {{"render", doc, "-o", P("out.png"), "--zoom"}, 2, "--zoom wants a value"},
      {{"render", doc, "-o", P("out.png"), "--plain", "x"}, 2, "unexpected argument x"},
      {{"play", doc, "--from-measure", "0"}, 2, "--from-measure"},
      {{"play", doc, "--from-measure", "x"}, 2, "--from-measure"},
      {{"play", doc, "--wav"}, 2, "--wav wants a value"},
      {{"play", doc, "--events"}, 2, "--events wants a value"},
      {{"play", doc, "--device"}, 2, "--device wants a value"},
      {{"play", doc, "--loop"}, 2, "unknown option --loop"},
      {{"frobnicate"}, 2, "unknown command"},
      {{}, 2, "exit status: 0 done, 1 input or output refused, 2 usage error"},
  });
  // Nothing was written by any of them.
  EXPECT_EQ(FolderNames(dir_), (std::set<std::string>{"good.mdf"}));
}

// Well-formed options that the input cannot satisfy are refusals of the input.
TEST_F(MdftoolStatus, ValuesTheInputCannotSatisfyAreOne) {
  const std::string doc = P("good.mdf");
  // The status depends on when the value fails: page 0 is wrong for any document and gives 2 in
  // the test above, while page 99 is only wrong once this document has been laid against it and
  // gives 1.
  ExpectCases({
      {{"render", doc, "-o", P("p.png"), "--page", "99"}, 1, "good.mdf: the document has no page 99"},
      {{"render", doc, "-o", P("p.pdf"), "--page", "99"}, 1, "good.mdf: the document has no page 99"},
      {{"play", doc, "--from-measure", "500", "--events", P("e.txt")}, 1, "good.mdf: the score has no measure 500"},
      {{"new", "-o", P("n.mdf"), "--types", "255"}, 1, "the library refused these settings"},
  });
  EXPECT_FALSE(fs::exists(dir_ / "p.png"));
  EXPECT_FALSE(fs::exists(dir_ / "e.txt"));
}

// Sets nothing but the magic on an otherwise default document, so the differences between such
// files come from that string alone.
Bytes WithMagic(const std::string& magic) { return DocBuilder().Magic(magic).Build(); }

// What each kind of unreadable input is called, by every command that reads a document.
TEST_F(MdftoolStatus, RefusalsSayWhy) {
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes noise(3000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  // The magics used below start with V or P; forcing another first byte means the noise can never
  // begin like one of them.
  noise[0] = 'X';
  // One unreadable file and the refusal expected for it. The two flags mark the commands that are
  // not expected to refuse it this way; those pairs are left out of the loop.
  struct Input {
    std::string name;
    Bytes bytes;
    // Also decides a second check: if this text lacks the word "upgrade", the tool's output must
    // lack it too.
    std::string says;
    bool exported;  // export takes documents of every version
    bool upgraded;  // the upgrade reads the version
  };
  // The refusals fall into kinds: no recognised magic at all, an old version that can be
  // converted, a known magic whose version nothing reads, and a part file. Version 5.4 counts as
  // unrecognised, while 1.2 is quoted back as a version.
  const std::vector<Input> inputs = {
      {"noise.mdf", noise, "noise.mdf: not a score document", false, false},
      {"empty.mdf", {}, "empty.mdf: not a score document", false, false},
      {"zeros.mdf", Bytes(4096, 0), "zeros.mdf: not a score document", false, false},
      {"unknown.mdf", WithMagic("Vorna ver5.4 Dsc"), "unknown.mdf: not a score document", false, false},
      {"v21.mdf", WithMagic("Vorna ver2.1 Dsc"), "(\"Vorna ver2.1 Dsc\"); convert it with mdftool upgrade", true, true},
      {"v22.mdf", WithMagic("Vorna ver2.2 Dsc"), "(\"Vorna ver2.2 Dsc\"); convert it with mdftool upgrade", true, true},
      {"v31.mdf", WithMagic("Vorna ver3.1 Dsc"), "(\"Vorna ver3.1 Dsc\"); convert it with mdftool upgrade", true, true},
      {"v40.mdf", WithMagic("Vorna ver4.0 Dsc"), "(\"Vorna ver4.0 Dsc\"); convert it with mdftool upgrade", true, true},
      {"v41.mdf", WithMagic("Vorna ver4.1 Dsc"), "(\"Vorna ver4.1 Dsc\"); convert it with mdftool upgrade", true, true},
      {"v12.mdf", WithMagic("Vorna ver1.2 Dsc"), "version \"Vorna ver1.2 Dsc\", which nothing here reads", false, false},
      {"pelto.mdf", WithMagic("Pelto ver1.0 Dsc"), "version \"Pelto ver1.0 Dsc\", which nothing here reads", false, false},
      {"p22.mdf", WithMagic("Vorna ver2.2 Prt"), "a part file (\"Vorna ver2.2 Prt\"), not a score document", false, true},
      {"p31.mdf", WithMagic("Vorna ver3.1 Prt"), "a part file (\"Vorna ver3.1 Prt\"), not a score document", false, true},
      {"p40.mdf", WithMagic("Vorna ver4.0 Prt"), "a part file (\"Vorna ver4.0 Prt\"), not a score document", false, false},
  };
  for (const Input& in : inputs) WriteBytes(dir_ / in.name, in.bytes);
  // The command comes first and its options after it; the input path is put between them below, so
  // the render entry runs as "render FILE -o r.png".
  const std::vector<std::vector<std::string>> readers = {
      {"info"}, {"validate"}, {"perform"}, {"render", "-o", P("r.png")}, {"play", "--events", P("r.txt")},
      {"export", "-o", P("r.mid")}, {"upgrade", "-o", P("r.mdf")}};
  for (const auto& reader : readers) {
    for (const Input& in : inputs) {
      // Of 14 inputs times 7 commands, 5 pairs drop out for export and 7 for upgrade, which leaves
      // 86 runs.
      if ((reader[0] == "export" && in.exported) || (reader[0] == "upgrade" && in.upgraded)) continue;
      std::vector<std::string> args = {reader[0], P(in.name)};
      args.insert(args.end(), reader.begin() + 1, reader.end());
      SCOPED_TRACE(reader[0] + " " + in.name);
      const ProcessResult r = RunTool(args);
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_NE(r.out.find(in.says), std::string::npos) << r.out;
      // Advice to upgrade must not be given where upgrading would not help. The search covers the
      // whole output, paths included, so a test or file name containing "upgrade" in lower case
      // could trip it.
      if (in.says.find("upgrade") == std::string::npos) {
        EXPECT_EQ(r.out.find("upgrade"), std::string::npos) << r.out;
      }
    }
  }
  // The pairs skipped above could have written these files rightly; with them left out, any of the
  // three existing means a refused run left output behind.
  EXPECT_FALSE(fs::exists(dir_ / "r.png"));
  EXPECT_FALSE(fs::exists(dir_ / "r.mid"));
  EXPECT_FALSE(fs::exists(dir_ / "r.mdf"));
}

// The advice is true: the versions it is given for are the ones the upgrade turns into a
// document that the other commands read.
TEST_F(MdftoolStatus, TheUpgradeAdviceLeadsToAReadableDocument) {
  // Built by the old-document builder and not by WithMagic, because here the whole content has to
  // survive the conversion, not just the header be recognised.
  const std::pair<std::string, Bytes> olds[] = {
      {"old22.mdf", OldDocBuilder::DocOld("Vorna ver2.2 Dsc").Build()},
      {"old41.mdf", OldDocBuilder::Doc4x("Vorna ver4.1 Dsc").Build()},
  };
  for (const auto& [name, bytes] : olds) {
    SCOPED_TRACE(name);
    WriteBytes(dir_ / name, bytes);
    const ProcessResult before = RunTool({"validate", P(name)});
    // Fatal, because a file that already validated would make the rest of the loop prove nothing.
    ASSERT_EQ(before.exit_code, 1);
    ASSERT_NE(before.out.find("convert it with mdftool upgrade"), std::string::npos) << before.out;
    // The result goes to a new name, such as up-old22.mdf, so the second validate reads the
    // converted file and not the source.
    ASSERT_EQ(RunTool({"upgrade", P(name), "-o", P("up-" + name)}).exit_code, 0);
    const ProcessResult after = RunTool({"validate", P("up-" + name)});
    EXPECT_EQ(after.exit_code, 0) << after.out;
  }
}

// What a command prints must reach its standard output; a full disk there is no success.
TEST_F(MdftoolStatus, AStandardOutputThatCannotBeWrittenIsRefused) {
  ProcessOptions full;
  // On Linux this device opens normally and fails each write with ENOSPC, so the error shows up
  // only when the output is really written out.
  full.stdout_path = "/dev/full";
  // These three are run without an output file, so what they print is their whole result.
  for (const std::string command : {"info", "validate", "perform"}) {
    SCOPED_TRACE(command);
    const ProcessResult r = RunTool({command, P("good.mdf")}, full);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    // Standard output leads to the full device, so this text has to arrive by another stream.
    EXPECT_NE(r.out.find("cannot write standard output: No space left on device"), std::string::npos) << r.out;
  }
}

// Paths that hold no readable file get the system's reason, and a pipe does not hang the tool.
TEST_F(MdftoolStatus, PathsThatAreNoReadableFileGetTheSystemsReason) {
  const fs::path locked = dir_ / "locked.mdf";
  // A copy of the good document, so its permissions are the only thing that can get it refused.
  fs::copy_file(dir_ / "good.mdf", locked, fs::copy_options::overwrite_existing);
  chmod(locked.c_str(), 0);
  const fs::path fifo = dir_ / "fifo.mdf";
  // mkfifo fails if the path exists, so one left by an earlier run has to go first; removing a
  // missing file is no error.
  fs::remove(fifo);
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here, so
  // a tool that simply opened it would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Linux lets a directory be opened for reading and fails only the read itself, so a check of the
  // open alone would miss this case.
  fs::create_directories(dir_ / "folder.mdf");
  struct Case {
    std::string path;
    std::string reason;
  };
  // The reasons are the system's texts for ENOENT, EISDIR, EACCES and ENOTDIR; the pipe has no
  // such error, so its wording is the tool's own. The last path uses a regular file as if it were
  // a folder.
  const Case cases[] = {
      {P("missing.mdf"), "No such file or directory"},
      {P("folder.mdf"), "Is a directory"},
      {fifo.string(), "not a regular file"},
      {locked.string(), "Permission denied"},
      {P("good.mdf/inside"), "Not a directory"},
  };
  // Import belongs here too, although it reads another format: the file fails before its contents
  // matter.
  const std::vector<std::vector<std::string>> readers = {
      {"info"}, {"validate"}, {"perform"}, {"upgrade", "-o", P("u.mdf")}, {"import", "-o", P("u.mdf")},
      {"export", "-o", P("u.mid")}, {"render", "-o", P("u.png")}, {"play", "--events", P("u.txt")}};
  // If the other user could not get into the folder, the other cases would also end in "Permission
  // denied" and hide their own reasons.
  if (!OtherUserReaches(P("good.mdf"))) GTEST_SKIP() << "the build folder is closed to other users";
  ProcessOptions other_user;
  other_user.as_other_user = true;  // root reads everything
  for (const auto& reader : readers) {
    for (const Case& c : cases) {
      std::vector<std::string> args = {reader[0], c.path};
      args.insert(args.end(), reader.begin() + 1, reader.end());
      SCOPED_TRACE(reader[0] + " " + c.path);
      const ProcessResult r = RunTool(args, other_user);
      EXPECT_EQ(r.exit_code, 1) << r.out;
      // Path and reason must stand together in one message, so a reason printed for some other
      // file does not pass.
      EXPECT_NE(r.out.find("cannot read " + c.path + ": " + c.reason), std::string::npos) << r.out;
    }
  }
  // Gives the mode back, so that a later run in the same folder can overwrite the copy without
  // being root.
  chmod(locked.c_str(), 0644);
}

}  // namespace
}  // namespace melodar::testing
