// The import through libvexil.so's own entry, loaded the way the program loads it: the measure
// limit of the record, and its key and time in place of the file's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/doc/bytes.h"
#include "core/doc/format.h"
#include "smf_fixture.h"
#include "vexil.h"

namespace vexil::testing {
namespace {

using namespace melodar::doc;

// The C read callback has no context argument: the file it reads lives here for the test.
const Bytes* g_file = nullptr;
void ReadFile(void* dest, uint32_t offset, uint32_t count) {
  auto* d = static_cast<uint8_t*>(dest);
  for (uint32_t i = 0; i < count; ++i) d[i] = offset + i < g_file->size() ? (*g_file)[offset + i] : 0;
}

// A staff's events, each its code and data bytes.
std::vector<Bytes> Events(const Bytes& staff) {
  std::vector<Bytes> events;
  for (uint8_t b : staff) {
    if (b >= 0x80 || events.empty()) events.emplace_back();
    events.back().push_back(b);
  }
  return events;
}
bool IsMeasureEnd(const Bytes& e) { return e[0] == EV_BAR_LINE && e.size() > 1 && e[1] >= 0x40; }

struct Staff {
  int measures = 0;  // bar lines that close a measure (the opening one does not)
  int notes = 0;
  bool opens_with_clef = false;
  std::vector<std::string> signatures;  // "measure: bytes" of every key and time signature event
};

// The first staff of channel 1 (a one-staff instrument).
Staff FirstStaff(const std::vector<uint8_t>& doc) {
  Bytes bytes;
  for (int e = 1; e < 32 && bytes.empty(); ++e) {
    const uint16_t type = LoadU16(doc, kDirOffset + kDirEntrySize * (kHeadGroupEntries + e) + kEntryTypeField);
    if ((type & 0xF000) == SEC_STAFF) bytes = StaffBytes(doc, 1, e);
  }
  Staff s;
  const std::vector<Bytes> events = Events(bytes);
  s.opens_with_clef = events.size() > 1 && events[1][0] == EV_CLEF;
  for (const Bytes& e : events) {
    if (IsMeasureEnd(e)) ++s.measures;
    if (e[0] == EV_NOTE) ++s.notes;
    if (e[0] == EV_KEY_SIGNATURE || e[0] == EV_TIME_SIGNATURE) {
      std::string text = std::to_string(s.measures) + ":";
      for (uint8_t b : e) text += " " + std::to_string(b);
      s.signatures.push_back(text);
    }
  }
  return s;
}

uint16_t HeaderMeasures(const std::vector<uint8_t>& doc) { return LoadU16(doc, kLibrarySongHeaderOffset + 6); }

class LibraryImport : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(VEXIL_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    s2n_ = reinterpret_cast<int32_t (*)(S2N_ConvArg*)>(dlsym(handle_, "VEXIL_S2N"));
    ASSERT_NE(s2n_, nullptr);
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }
  // The document, or nothing when the import refused the file.
  std::vector<uint8_t> Import(const Bytes& file, S2N_ConvArg arg) {
    g_file = &file;
    std::vector<uint8_t> out(0x200000);
    arg.output = out.data();
    arg.capacity = static_cast<uint32_t>(out.size());
    arg.read = ReadFile;
    const int32_t size = s2n_(&arg);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
  }

  void* handle_ = nullptr;
  int32_t (*s2n_)(S2N_ConvArg*) = nullptr;
};

// Whole notes C4 in the measures named, 4/4, a violin (one treble staff), division 96.
Bytes WholeNotes(const std::vector<int>& measures) {
  TrackBuilder t;
  t.TimeSig(0, 4, 2).Raw(0, {0xC0, 40});
  int at = 0;
  for (int m : measures) {
    t.On(static_cast<uint32_t>(384 * m - at), 0, 60).Off(384, 0, 60);
    at = 384 * m + 384;
  }
  return SmfFile(0, 96, {t.Chunk()});
}

struct LimitCase {
  const char* name;
  std::vector<int> notes;  // the measures that hold a note
  uint16_t limit;
  int measures;  // in the staff and in the song header
  int notes_kept;
};

class MeasureLimit : public LibraryImport, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(MeasureLimit, StavesAndSongHeaderHoldTheMeasuresTheLimitLetsIn) {
  const LimitCase& c = GetParam();
  S2N_ConvArg arg{};
  arg.max_measures = c.limit;
  const auto doc = Import(WholeNotes(c.notes), arg);
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(HeaderMeasures(doc), c.measures);
  const Staff s = FirstStaff(doc);
  EXPECT_TRUE(s.opens_with_clef);
  EXPECT_EQ(s.measures, c.measures);
  EXPECT_EQ(s.notes, c.notes_kept);
}

INSTANTIATE_TEST_SUITE_P(Import, MeasureLimit,
                         ::testing::Values(LimitCase{"one", {0, 1, 2, 3}, 1, 1, 1}, LimitCase{"two", {0, 1, 2, 3}, 2, 2, 2},
                                           LimitCase{"the_whole_file", {0, 1, 2, 3}, 4, 4, 4},
                                           LimitCase{"more_than_the_file", {0, 1, 2, 3}, 10, 4, 4},
                                           LimitCase{"none", {0, 1, 2, 3}, 0, 4, 4},
                                           // The next event lies measures past the limit.
                                           LimitCase{"silence_past_the_limit", {0, 5}, 2, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// G major and 4/4, stated at the start in both tracks; at tick 768 B-flat major and 3/4; at
// 1056 G major again. Quarter notes at 0, 768 and 1056; the file ends at 1344.
Bytes SignatureChanges() {
  TrackBuilder conductor;
  conductor.KeySig(0, 1).TimeSig(0, 4, 2).KeySig(768, -2).TimeSig(0, 3, 2).KeySig(288, 1);
  TrackBuilder notes;
  notes.KeySig(0, 1).TimeSig(0, 4, 2).Raw(0, {0xC0, 40}).On(0, 0, 67).Off(96, 0, 67).On(672, 0, 67).Off(96, 0, 67)
      .On(192, 0, 67).Off(96, 0, 67);
  return SmfFile(1, 96, {conductor.Chunk(288), notes.Chunk(192)});
}

TEST_F(LibraryImport, WithoutOverridesTheStaffShowsTheFileSignatures) {
  const auto doc = Import(SignatureChanges(), S2N_ConvArg{});
  ASSERT_FALSE(doc.empty());
  const Staff s = FirstStaff(doc);
  // The restatement in the second track shows nothing.
  EXPECT_EQ(s.signatures, (std::vector<std::string>{"0: 165 1 1", "0: 162 4 4", "2: 165 2 2", "2: 162 3 4", "3: 165 1 1"}));
  EXPECT_EQ(s.measures, 4);
  EXPECT_EQ(HeaderMeasures(doc), 4);
}

// The given key and time stand wherever the file states its own (G major, 4/4); the file's
// changes to other signatures stay. Measures are counted in the given time: four of 2/4 up to
// the change, then two of 3/4.
TEST_F(LibraryImport, GivenKeyAndTimeReplaceTheFileSignaturesWhereverTheyStand) {
  S2N_ConvArg arg{};
  arg.override_key = 1, arg.key[0] = 1, arg.key[1] = 3;
  arg.override_time = 1, arg.time[0] = 2, arg.time[1] = 4;
  const auto doc = Import(SignatureChanges(), arg);
  ASSERT_FALSE(doc.empty());
  const Staff s = FirstStaff(doc);
  EXPECT_EQ(s.signatures, (std::vector<std::string>{"0: 165 3 1", "0: 162 2 4", "4: 165 2 2", "4: 162 3 4", "5: 165 3 1"}));
  EXPECT_EQ(s.measures, 6);
  EXPECT_EQ(HeaderMeasures(doc), 6);
  EXPECT_EQ(s.notes, 3);

  // The limit counts in the given time too.
  arg.max_measures = 3;
  const auto limited = Import(SignatureChanges(), arg);
  ASSERT_FALSE(limited.empty());
  EXPECT_EQ(FirstStaff(limited).measures, 3);
  EXPECT_EQ(HeaderMeasures(limited), 3);
}

// A time the staves cannot show (3/3) replaces nothing: the file's own 4/4 stands.
TEST_F(LibraryImport, GivenTimeThatNoStaffCanShowLeavesTheFileTime) {
  S2N_ConvArg arg{};
  arg.override_time = 1, arg.time[0] = 3, arg.time[1] = 3;
  const auto doc = Import(WholeNotes({0, 1}), arg);
  ASSERT_FALSE(doc.empty());
  const Staff s = FirstStaff(doc);
  EXPECT_EQ(s.signatures, std::vector<std::string>{"0: 162 4 4"});
  EXPECT_EQ(s.measures, 2);
}

}  // namespace
}  // namespace vexil::testing
