/*
 * Builds MIDI files in memory, imports them and cuts sections out of the resulting document for
 * byte comparison. Events are appended to a track body, the body is wrapped into a chunk with its
 * length, and the chunks follow a file header; the import then reads those bytes through a
 * callback. Section lookups go through the directory of the finished document. Other helpers make
 * MIDI files from text by running command-line converters in a temporary directory.
 */
#include "smf_fixture.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/doc/bytes.h"
#include "core/doc/format.h"

namespace vexil::testing {

using namespace melodar::doc;

// Seven bits a byte, highest group first, with 0x80 set on all but the last: 200 leaves 0x48, then
// 1 goes in front as 0x81. Zero still gives one byte.
Bytes Vlq(uint32_t v) {
  Bytes r{static_cast<uint8_t>(v & 0x7F)};
  while (v >>= 7) r.insert(r.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
  return r;
}

TrackBuilder& TrackBuilder::Raw(uint32_t delta, const Bytes& event) {
  Bytes d = Vlq(delta);
  b_.insert(b_.end(), d.begin(), d.end());
  b_.insert(b_.end(), event.begin(), event.end());
  return *this;
}

TrackBuilder& TrackBuilder::Meta(uint32_t delta, uint8_t type, const Bytes& data) {
  Bytes e{0xFF, type};
  Bytes l = Vlq(static_cast<uint32_t>(data.size()));
  e.insert(e.end(), l.begin(), l.end());
  e.insert(e.end(), data.begin(), data.end());
  return Raw(delta, e);
}

// Works on a copy of the body, so the builder can be extended or closed again afterwards.
// end_delta counts from the last event and is ignored without an end of track.
Bytes TrackBuilder::Chunk(uint32_t end_delta, bool end_of_track) const {
  Bytes body = b_;
  if (end_of_track) {
    Bytes d = Vlq(end_delta);
    body.insert(body.end(), d.begin(), d.end());
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
  }
  Bytes c{'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(body.size());
  // Big-endian length of the body, end of track included, without the 8 bytes of name and length.
  for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<uint8_t>(n >> s));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

// A track_count of 0 or more goes into the header as given, even when it disagrees with the
// chunks, which lets tests state 33 tracks and supply one.
Bytes SmfFile(int format, int division, const std::vector<Bytes>& chunks, int track_count) {
  const int n = track_count < 0 ? static_cast<int>(chunks.size()) : track_count;
  Bytes f{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), static_cast<uint8_t>(n >> 8),
          static_cast<uint8_t>(n), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

SmfImportRequest ProgramRequest() {
  SmfImportRequest r;
  r.drum_mode = true;
  return r;
}

ImportRun Import(const Bytes& file, SmfImportRequest request, uint32_t capacity) {
  ImportRun run;
  run.out.assign(capacity, 0);
  request.read = [&file](uint8_t* dest, uint32_t offset, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      // The 64-bit sum keeps an offset near 2^32 from wrapping round to the start of the file.
      const uint64_t p = uint64_t{offset} + i;
      dest[i] = p < file.size() ? file[p] : 0;
    }
  };
  SmfImporter importer;
  run.result = importer.Run(request, run.out);
  // On refusal the buffer keeps its full capacity, so callers must look at the result first.
  if (run.result > 0) run.out.resize(static_cast<size_t>(run.result));
  return run;
}

namespace {
// A section has no stored length here: it ends where the next directory entry's begins. Offsets
// out of order or past the document give an empty result.
Bytes SectionOf(const std::vector<uint8_t>& doc, uint32_t index) {
  const Pos e = kDirOffset + kDirEntrySize * index;
  const uint32_t begin = LoadU32(doc, e + kEntryOffsetField);
  const uint32_t end = LoadU32(doc, e + kDirEntrySize + kEntryOffsetField);
  if (begin > end || end > doc.size()) return {};
  return Bytes(doc.begin() + begin, doc.begin() + end);
}
}  // namespace

// Group 0 is the head, so channels count from 1: MIDI status 0xB2 belongs to channel 3.
Bytes StaffBytes(const std::vector<uint8_t>& doc, int channel, int entry) {
  return SectionOf(doc, kHeadGroupEntries * static_cast<uint32_t>(channel) + static_cast<uint32_t>(entry));
}
Bytes HeadSection(const std::vector<uint8_t>& doc, int index) { return SectionOf(doc, static_cast<uint32_t>(index)); }

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string TempDir() {
  std::string t = "/tmp/vexil_smf_XXXXXX";
  if (!mkdtemp(t.data())) return "/tmp";
  return t;
}

}  // namespace vexil::testing

namespace vexil::testing {
namespace {
Bytes ConvertWith(const std::string& tool, const std::string& text, const std::string& ext) {
  const std::string dir = TempDir();
  const std::string in = dir + "/in." + ext, out = dir + "/out.mid";
  {
    // The inner block closes the stream, so the text is on disk before the tool opens it.
    std::ofstream f(in);
    f << text;
  }
  RunCommand(tool + " " + in + " " + (tool == "abc2midi" ? "-o " : "") + out + " >/dev/null 2>&1");
  Bytes b = ReadFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  // rmdir removes empty directories only, hence the two files go first.
  rmdir(dir.c_str());
  return b;
}
}  // namespace
Bytes FromCsv(const std::string& csv) { return ConvertWith("csvmidi", csv, "csv"); }
Bytes FromAbc(const std::string& abc) { return ConvertWith("abc2midi", abc, "abc"); }
}  // namespace vexil::testing
