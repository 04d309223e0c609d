// The import and recording conversions behind the exports, driven through their records and
// C callbacks as the program fills them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/doc/validate.h"
#include "smf_fixture.h"
#include "vexil.h"
#include "vexil/exports_impl.h"

namespace vexil::testing {
namespace {

// The C callbacks have no context argument: the file they read lives here for the test.
const Bytes* g_file = nullptr;
std::vector<int32_t>* g_progress = nullptr;

void ReadFile(void* dest, uint32_t offset, uint32_t count) {
  auto* d = static_cast<uint8_t*>(dest);
  for (uint32_t i = 0; i < count; ++i) d[i] = offset + i < g_file->size() ? (*g_file)[offset + i] : 0;
}
int32_t Progress(int32_t v) {
  g_progress->push_back(v);
  return 1;  // ignored by the import
}

Bytes DrumFile() {
  TrackBuilder t;
  t.On(0, 9, 36).On(0, 9, 42).Off(96, 9, 36).Off(0, 9, 42).On(0, 9, 36).Off(96, 9, 36).On(0, 0, 60).Off(96, 0, 60);
  return SmfFile(0, 96, {t.Chunk()});
}

TEST(SmfExport, RecordRunsTheImportWithCountersAndProgress) {
  const Bytes file = DrumFile();
  g_file = &file;
  std::vector<int32_t> progress;
  g_progress = &progress;
  std::vector<uint8_t> out(0x200000);
  S2N_ConvArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.read = ReadFile;
  arg.progress = Progress;
  arg.drum_mode = 1;
  std::array<uint16_t, 128> counters{};
  const int32_t size = RunSmfImport(arg, false, counters);
  ASSERT_GT(size, 0);
  out.resize(static_cast<size_t>(size));
  EXPECT_TRUE(melodar::doc::ValidateDocument(out).ok);
  // The same document as the import run directly.
  EXPECT_EQ(out, Import(file, ProgramRequest()).out);
  EXPECT_EQ(counters[36], 2);
  EXPECT_EQ(counters[42], 1);
  EXPECT_EQ(counters[60], 0);
  ASSERT_EQ(progress.size(), 545u);
  for (int32_t i = 0; i < 545; ++i) EXPECT_EQ(progress[static_cast<size_t>(i)], i);
}

TEST(SmfExport, SmallBuffersAndRefusedHeaders) {
  const Bytes file = DrumFile();
  g_file = &file;
  std::vector<uint8_t> out(0x200000);
  S2N_ConvArg arg{};
  arg.output = out.data();
  arg.read = ReadFile;
  std::array<uint16_t, 128> counters{};
  arg.capacity = 9936;  // header, directory, song header and the spare bytes leave nothing
  EXPECT_EQ(RunSmfImport(arg, true, counters), VEXIL_FAILED);
  arg.capacity = 12000;  // the sections do not fit
  EXPECT_EQ(RunSmfImport(arg, true, counters), VEXIL_FAILED);
  const Bytes not_midi(64, 'x');
  g_file = &not_midi;
  arg.capacity = static_cast<uint32_t>(out.size());
  EXPECT_EQ(RunSmfImport(arg, false, counters), VEXIL_S2N_BAD_HEADER);
}

TEST(SmfExport, OverridesReplaceTheFileSettings) {
  const Bytes file = DrumFile();
  g_file = &file;
  std::vector<uint8_t> out(0x200000);
  S2N_ConvArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.read = ReadFile;
  arg.override_key = 1, arg.key[0] = 2, arg.key[1] = 1;
  arg.override_time = 1, arg.time[0] = 3, arg.time[1] = 4;
  arg.override_title = 1;
  std::memcpy(arg.title, "Given", 5);
  std::array<uint16_t, 128> counters{};
  const int32_t size = RunSmfImport(arg, false, counters);
  ASSERT_GT(size, 0);
  out.resize(static_cast<size_t>(size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 0x10)), "Given");
  // Every staff opens with the given key and time signatures.
  const Bytes s = StaffBytes(out, 1, 4);
  // Program 0 gives joined staves: the upper one connects its bar lines downward.
  const Bytes opening = {0xA4, 0x01, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA5, 0x01, 0x02, 0xA1, 64, 0x02, 0xA2, 0x03, 0x04};
  EXPECT_EQ(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(opening.size())), opening);
}

TEST(RecordingExport, RecordRunsTheConverter) {
  // One quarter note on channel 1 in measure 0 of 4/4, quantised to sixteenths.
  Bytes rec;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) rec.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(0), put(0), put(0x00644890);   // note-on 72
  put(96), put(0), put(0x00004880);  // note-off
  g_file = &rec;
  std::vector<uint8_t> out(1024, 0xEE);
  RTConvArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.input_length = static_cast<uint32_t>(rec.size());
  arg.read = ReadFile;
  arg.quantize = 16;
  arg.time_numerator = 4, arg.time_denominator = 4;
  EXPECT_EQ(RunRecordingToStaff(arg), 0);
  const Bytes want = {0xA4, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04, 0xC1, 0x41, 0x00, 0x00, 100,
                      0x60, 0x00, 0x00, 0xD0, 0x3F, 0x20, 0x00, 0x40, 0xC0, 0x00, 0x40, 0x40, 0xD0, 0x3F, 0x20,
                      0x00, 0x40, 0xA4, 0x40, 0x00, 0xFF};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  arg.last_measure = 0, arg.first_measure = 1;
  EXPECT_EQ(RunRecordingToStaff(arg), VEXIL_FAILED);
  EXPECT_EQ(RunRecordingToEvents(arg), VEXIL_FAILED);
}

}  // namespace
}  // namespace vexil::testing
