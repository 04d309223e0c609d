// Import of the largest corpus file: time per input event (target under 1 microsecond) and the
// import's own memory beside the caller's buffers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "vexil/smf/smf_import.h"
#include "vexil/smf/smf_reader.h"

namespace {

namespace fs = std::filesystem;

std::string LargestFile() {
  std::string best;
  uintmax_t size = 0;
  for (const char* dir : {MELODAR_OPENMSX_DIR, MELODAR_MIDIFILE_SOUNDS}) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_regular_file() && e.path().extension() == ".mid" && e.file_size() > size)
        size = e.file_size(), best = e.path().string();
  }
  return best;
}

void BM_ImportLargestFile(benchmark::State& state) {
  const std::string path = LargestFile();
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), {});
  if (file.empty()) {
    state.SkipWithError("no corpus file");
    return;
  }
  // As the program's callback: a copy from the file's bytes, zeros past its end.
  vexil::ReadFn read = [&file](uint8_t* d, uint32_t off, uint32_t n) {
    const uint64_t have = off < file.size() ? std::min<uint64_t>(n, file.size() - off) : 0;
    if (have) std::memcpy(d, file.data() + off, have);
    std::memset(d + have, 0, n - have);
  };
  // Input events: what one walk of the file meets.
  int64_t events = 0;
  {
    vexil::SmfReader reader(read, 0);
    if (reader.CheckHeader() && reader.OpenTracks()) {
      vexil::SmfEvent ev;
      while (reader.Next(ev)) ++events;
    }
  }
  std::vector<uint8_t> out(0x200000);
  vexil::SmfImportRequest request;
  request.read = read;
  request.drum_mode = true;
  int32_t size = 0;
  for (auto _ : state) {
    vexil::SmfImporter importer;
    size = importer.Run(request, out);
    benchmark::DoNotOptimize(size);
  }
  state.SetLabel(fs::path(path).filename().string());
  state.counters["events"] = static_cast<double>(events);
  state.counters["document_bytes"] = size;
  state.counters["time_per_event"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ImportLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace
