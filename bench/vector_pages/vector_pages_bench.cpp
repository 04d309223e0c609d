// PDF and SVG output as the user gets it, timed over whole `mdftool render` processes:
//  - the PDF of the openmsx document with the most pages (goal: at least twice as fast as a
//    general notation program's PDF of the same music, and no larger);
//  - the densest single page as SVG (goal: under 1 s and under 5 MB).
// Every openmsx file is imported with `mdftool import` first. When MuseScore 3 (`mscore3`) is
// installed, its PDF export of the same MIDI file is timed beside ours.
//
//   vector_pages_bench [--runs N] [--mdftool PATH] [--openmsx DIR] [--work DIR]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_process.h"

namespace {

namespace fs = std::filesystem;
using melodar::bench::CommandOutput;
using melodar::bench::PdfPages;
using melodar::bench::RunQuietly;

#ifndef MDFTOOL_PATH
#define MDFTOOL_PATH "mdftool"
#endif

struct Figures {
  double min_ms = 0, median_ms = 0;
  uintmax_t bytes = 0;
};

Figures Repeat(int runs, const std::vector<std::string>& args, const fs::path& out) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const double t = RunQuietly(args);
    if (t < 0) return {};
    ms.push_back(t);
  }
  std::sort(ms.begin(), ms.end());
  Figures f{ms.front(), ms[ms.size() / 2], 0};
  std::error_code ec;
  f.bytes = fs::file_size(out, ec);
  return f;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-44s min %8.1f ms  median %8.1f ms  %10.1f KB\n", what, f.min_ms, f.median_ms, f.bytes / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string mdftool = MDFTOOL_PATH;
  fs::path openmsx = "/usr/share/games/openttd/baseset/openmsx";
  fs::path work = fs::temp_directory_path() / ("vector_pages_bench." + std::to_string(getpid()));
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--mdftool") mdftool = argv[i + 1];
    else if (a == "--openmsx") openmsx = argv[i + 1];
    else if (a == "--work") work = argv[i + 1];
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  fs::create_directories(work);

  struct Doc {
    fs::path mid, mdf;
    int pages = 0;
    uintmax_t pdf_bytes = 0;
  };
  std::vector<Doc> docs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(openmsx, ec)) {
    if (entry.path().extension() != ".mid") continue;
    Doc d{entry.path(), work / (entry.path().stem().string() + ".mdf")};
    if (RunQuietly({mdftool, "import", d.mid.string(), "-o", d.mdf.string()}) < 0) continue;
    const fs::path pdf = work / "probe.pdf";
    if (RunQuietly({mdftool, "render", d.mdf.string(), "-o", pdf.string()}) < 0) continue;
    d.pages = PdfPages(pdf);
    d.pdf_bytes = fs::file_size(pdf, ec);
    docs.push_back(d);
  }
  if (docs.empty()) {
    std::fprintf(stderr, "vector_pages_bench: no openmsx document could be imported and rendered from %s\n",
                 openmsx.c_str());
    return 1;
  }
  const Doc& largest = *std::max_element(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) {
    return std::pair(a.pages, a.pdf_bytes) < std::pair(b.pages, b.pdf_bytes);
  });
  std::printf("largest document: %s, %d pages\n", largest.mid.filename().c_str(), largest.pages);

  const fs::path pdf = work / "largest.pdf";
  Print("mdftool render (PDF, whole document)", Repeat(runs, {mdftool, "render", largest.mdf.string(), "-o", pdf.string()}, pdf));
  const std::string fonts = CommandOutput("pdffonts '" + pdf.string() + "'");
  std::printf("%s", fonts.c_str());
  if (RunQuietly({"sh", "-c", "command -v mscore3"}) >= 0) {
    const fs::path ms = work / "mscore3.pdf";
    Print("mscore3 -o (PDF from the MIDI file)", Repeat(runs, {"mscore3", "-o", ms.string(), largest.mid.string()}, ms));
    std::printf("mscore3's PDF: %d pages\n", PdfPages(ms));
    const fs::path both = work / "both.pdf";
    const std::string chain = "'" + mdftool + "' import '" + largest.mid.string() + "' -o '" + (work / "chain.mdf").string() +
                              "' && '" + mdftool + "' render '" + (work / "chain.mdf").string() + "' -o '" + both.string() + "'";
    Print("mdftool import + render (PDF from the MIDI)", Repeat(runs, {"sh", "-c", chain}, both));
  } else {
    std::printf("mscore3 is not installed: no notation program to compare with\n");
  }

  // The densest page: the largest SVG among every page of the documents densest per page.
  std::sort(docs.begin(), docs.end(), [](const Doc& a, const Doc& b) {
    return a.pdf_bytes * static_cast<uintmax_t>(std::max(b.pages, 1)) > b.pdf_bytes * static_cast<uintmax_t>(std::max(a.pages, 1));
  });
  const fs::path svg = work / "page.svg";
  std::pair<uintmax_t, std::pair<const Doc*, int>> densest{0, {nullptr, 0}};
  for (size_t i = 0; i < docs.size() && i < 6; ++i) {
    for (int page = 1; page <= docs[i].pages; ++page) {
      if (RunQuietly({mdftool, "render", docs[i].mdf.string(), "-o", svg.string(), "--page", std::to_string(page)}) < 0) continue;
      const uintmax_t size = fs::file_size(svg, ec);
      if (size > densest.first) densest = {size, {&docs[i], page}};
    }
  }
  if (densest.second.first) {
    const Doc& d = *densest.second.first;
    const std::string page = std::to_string(densest.second.second);
    std::printf("densest page: %s page %s\n", d.mid.filename().c_str(), page.c_str());
    Print("mdftool render (SVG, one page)", Repeat(runs, {mdftool, "render", d.mdf.string(), "-o", svg.string(), "--page", page}, svg));
  }
  fs::remove_all(work, ec);
  return 0;
}
