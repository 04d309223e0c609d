// VEXIL_N2S's record: the document named by address, every byte through the C write callback.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/doc_builder.h"
#include "tests/vexil_export/export_fixture.h"
#include "vexil.h"
#include "vexil/exports_impl.h"

namespace melodar::testing {
namespace {

// The C callback has no context argument, so its output lands in globals. They outlive a test, and
// each run has to start by clearing what it checks.
std::vector<uint8_t> g_out;
uint32_t g_calls = 0;

void Write(const void* src, uint32_t offset, uint32_t count) {
  ++g_calls;
  if (g_out.size() < offset + count) g_out.resize(offset + count);
  for (uint32_t i = 0; i < count; ++i) g_out[offset + i] = static_cast<const uint8_t*>(src)[i];
}

int32_t StopAtOnce(int32_t) { return 1; }

TEST(ExportRecord, SizeFromTheRecordOrFromTheDirectoryGiveTheSameFile) {
  const Bytes doc = DocBuilder().Staff(1, StreamBuilder().Clef(0).N(58, 32).N(60, 32).End()).Build();
  const ExportResult reference = RunExport(doc, true, true);
  // With size 0 the export must find the document's length itself. Both sizes have to give the
  // bytes that RunExport got.
  for (uint32_t size : {0u, static_cast<uint32_t>(doc.size())}) {
    g_out.clear();
    g_calls = 0;
    N2S_ConvArg arg{};
    arg.source = doc.data();
    arg.source_size = size;
    arg.write = Write;
    arg.setup = 1;
    arg.merge = 1;
    EXPECT_EQ(vexil::RunSmfExport(arg), reference.result);
    EXPECT_EQ(g_out, reference.file);
    // One call per byte, and 8 more for the track header written again at the end.
    EXPECT_EQ(g_calls, reference.file.size() + 8);
  }
}

TEST(ExportRecord, ProgressStopAndMissingCallbacks) {
  const Bytes doc = DocBuilder().Staff(1, StreamBuilder().Clef(0).N(58, 32).End()).Build();
  N2S_ConvArg arg{};
  arg.source = doc.data();
  arg.source_size = static_cast<uint32_t>(doc.size());
  EXPECT_EQ(vexil::RunSmfExport(arg), VEXIL_FAILED);  // no write callback
  // Drops the bytes left by the previous test, which could otherwise trail behind a shorter file.
  g_out.clear();
  arg.write = Write;
  arg.progress = StopAtOnce;
  const int32_t size = vexil::RunSmfExport(arg);
  ASSERT_GT(size, 0);
  // Stopping at the first progress call must still leave a track that mido reads through to its
  // single end line.
  EXPECT_EQ(Lines(MidoDump(g_out, "record_stop"), "end").size(), 1u);
  // The write callback is still set here, so the null source is what must cause the refusal.
  arg.source = nullptr;
  EXPECT_EQ(vexil::RunSmfExport(arg), VEXIL_FAILED);
}

}  // namespace
}  // namespace melodar::testing
