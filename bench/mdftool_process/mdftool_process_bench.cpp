// Start-to-exit time of whole processes, as a user waits for them: mdftool import of a small
// Standard MIDI File beside midicsv's parse of the same file, and mdftool validate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_process.h"

namespace {

const std::string kTiny = MELODAR_MIDIFILE_SOUNDS "/MIDIOkFormat1.mid";  // 117 bytes
const std::string kSmall = MELODAR_OPENMSX_DIR "/5432gone_redfarn.mid";  // 10,978 bytes
const std::string kLarge = MELODAR_MIDIFILE_SOUNDS "/Avgvst/CarnalFear.mid";  // 81,121 bytes

std::string Scratch(const std::string& name) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("mdftool-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return (dir / name).string();
}

// Runs one process to its end with its output discarded; false when it failed.
bool Run(const std::vector<std::string>& args) { return melodar::bench::RunQuietly(args) >= 0; }

void RunEach(benchmark::State& state, const std::vector<std::string>& args) {
  if (!Run(args)) {
    state.SkipWithError("the command failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Run(args));
}

// Into /dev/null, as midicsv's output goes below: the parse and the document build alone.
void BM_MdftoolImport(benchmark::State& state, const std::string& file) {
  RunEach(state, {MDFTOOL_PATH, "import", file, "-o", "/dev/null"});
}
// Into a file that is replaced each time: the same with the synced, atomic write of the result.
void BM_MdftoolImportToFile(benchmark::State& state, const std::string& file) {
  RunEach(state, {MDFTOOL_PATH, "import", file, "-o", Scratch("import.mdf")});
}
void BM_MidicsvParse(benchmark::State& state, const std::string& file) {
  RunEach(state, {"/usr/bin/midicsv", file, "/dev/null"});
}
// Paired runs, one of each per iteration, so that the machine's load falls on both alike:
// the mean time of each and mdftool's time as a multiple of midicsv's.
void BM_ImportAgainstMidicsv(benchmark::State& state, const std::string& file) {
  const std::vector<std::string> tool = {MDFTOOL_PATH, "import", file, "-o", "/dev/null"};
  const std::vector<std::string> parser = {"/usr/bin/midicsv", file, "/dev/null"};
  if (!Run(tool) || !Run(parser)) {
    state.SkipWithError("a command failed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double tool_s = 0, parser_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Run(parser);
    const auto t1 = Clock::now();
    Run(tool);
    const auto t2 = Clock::now();
    parser_s += std::chrono::duration<double>(t1 - t0).count();
    tool_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["midicsv_ms"] = parser_s / n * 1000;
  state.counters["mdftool_ms"] = tool_s / n * 1000;
  state.counters["ratio"] = tool_s / parser_s;
}

void BM_MdftoolValidate(benchmark::State& state) {
  const std::string doc = Scratch("validate.mdf");
  if (!Run({MDFTOOL_PATH, "import", kSmall, "-o", doc})) {
    state.SkipWithError("no document to validate");
    return;
  }
  RunEach(state, {MDFTOOL_PATH, "validate", doc});
}
void BM_MdftoolInfo(benchmark::State& state) {
  const std::string doc = Scratch("info.mdf");
  if (!Run({MDFTOOL_PATH, "import", kSmall, "-o", doc})) {
    state.SkipWithError("no document to describe");
    return;
  }
  RunEach(state, {MDFTOOL_PATH, "info", doc});
}

BENCHMARK_CAPTURE(BM_MidicsvParse, tiny, kTiny)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MdftoolImport, tiny, kTiny)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MidicsvParse, small, kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MdftoolImport, small, kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MdftoolImportToFile, small, kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MidicsvParse, large, kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MdftoolImport, large, kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MdftoolImportToFile, large, kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportAgainstMidicsv, tiny, kTiny)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportAgainstMidicsv, small, kSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportAgainstMidicsv, large, kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdftoolValidate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MdftoolInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
