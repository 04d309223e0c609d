// Malformed and hostile inputs: every one refused with its code and the output untouched,
// every accepted one sound; and conversions that share nothing between calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "core/doc/validate.h"
#include "tests/vexil/upgrade_fixture.h"
#include "vexil.h"

namespace vexil::testing {
namespace {

using B = OldDocBuilder;
using melodar::testing::StreamBuilder;

// Writes low byte first, matching U32: 0x2250 is stored as 50 22 00 00. An offset outside the
// buffer throws from at() instead of corrupting the test's memory.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(at + k) = static_cast<std::uint8_t>(v >> (8 * k));
}

// Used unchanged for the 4.x, old and part file fixtures, so it has to stay readable in all three
// formats. The mix of event kinds gives the random changes something varied to hit.
const Bytes kStaff = {0xA0, 0x00, 0x40, 0x40, 0xA2, 0x04, 0x04, 0xC1, 0x40, 0x00, 0xD0, 0x1F,
                      0xB0, 0xC1, 0x42, 0x01, 0xC8, 0x50, 0xD0, 0x1F, 0xD4, 0x0F, 0x03, 0xD2, 0x1F, 0xA4, 0x50, 0xFF};

// Hands back the builder and not the bytes, so that a test can replace one section before calling
// Build and leave the rest well formed.
B Music4x(const std::string& magic) {
  B b = B::Doc4x(magic);
  b.Entry(B::Index4x(1, 4), 0x0200, kStaff, 0, 50)
      .Entry(B::Index4x(1, 20), 0x0100, {'l', 'a', ' ', ' ', 'l', 'i', 0xFF}, 30, 50)
      .Entry(B::Index4x(1, 0), 0x0402, {0x00, 0xB0, 0x07, 0x64, 0x60, 0xFF, 0x2F, 0x00})
      .Entry(3, 0x0501, melodar::testing::HeaderBlocksBuilder().Add(0x110, Bytes(40, 'a')).bytes());
  return b;
}

// Serves 3.1, 2.2 and 2.1 alike. The second controller event and the second tempo rely on running
// status, so the readers of both streams are made to handle it.
B MusicOld(const std::string& magic) {
  B b = B::DocOld(magic);
  b.Content(B::OldStaff(1, 0), kStaff)
      .Content(B::OldStaff(2, 1), {0x92, 0xC0, 0xD0, 0x3F, 0xFF})
      .Content(B::OldLyric(1), {'l', 'a', 0xFF})
      .Content(B::OldChannelEvents(1), {0x00, 0xB0, 0x07, 0x64, 0x10, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00})
      .Content(1, {0x00, 0xF0, 0x02, 0x41, 0xF7, 0x00, 0xFF, 0x2F, 0x00})
      .Content(2, {0x00, 0xE1, 0x40, 0x10, 0x20, 0x00, 0xFF, 0x2F, 0x00});
  return b;
}

B MusicPart() {
  B b = B::PartFile22();
  b.Content(0, {0x00, 0xB0, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}).Content(1, kStaff).Content(3, {'l', 'a', 0xFF});
  return b;
}

// part_file chooses the entry point: UpgradePartFile when set, UpgradeDocument otherwise.
struct Fixture {
  const char* name;
  Bytes bytes;
  bool part_file = false;
};

std::vector<Fixture> Fixtures() {
  // The first letter of a name matters: the last test takes '4' to mean a document whose end entry
  // is number 544, and any other document to end at entry 67.
  return {{"4.1", Music4x("Vorna ver4.1 Dsc").Build()}, {"4.0", Music4x("Vorna ver4.0 Dsc").Build()},
          {"3.1", MusicOld("Vorna ver3.1 Dsc").Build()}, {"2.2", MusicOld("Vorna ver2.2 Dsc").Build()},
          {"2.1", MusicOld("Vorna ver2.1 Dsc").Build()}, {"part 2.2", MusicPart().Build(), true}};
}

// Refused inputs leave the output as it was; accepted ones are sound documents.
std::int32_t ExpectSafe(const Bytes& input, bool part_file, const std::string& what, std::size_t capacity = 0x10000) {
  Upgraded u = RunUpgrade(input, capacity, part_file);
  if (u.result <= 0) {
    // A result of 0 fails here too. It would mean the input was taken for a current one, and none
    // of the inputs passed in carries a current version.
    EXPECT_TRUE(u.result == -1 || u.result == -3) << what << " gave " << u.result;
    EXPECT_EQ(u.out, Bytes(u.out.size(), kUntouched)) << what;
  } else if (!part_file) {
    // The document checks do not apply to part files, so for an accepted one a conversion that ran
    // to its end is all this asks.
    const auto v = melodar::doc::ValidateDocument(u.doc);
    EXPECT_TRUE(v.ok) << what << ": " << v.reason;
  }
  return u.result;
}

// The refusals tested below mean something only if the unchanged fixtures convert; otherwise each
// could be refused for a reason of its own.
TEST(UpgradeRobustness, FixturesConvert) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    EXPECT_GT(RunUpgrade(f.bytes, 0x200000, f.part_file).result, 0);
  }
}

TEST(UpgradeRobustness, RefusedVersionsWriteNothing) {
  for (std::string magic : {std::string(16, '\0'), std::string("Pelto ver1.0 Dsc"), std::string("Vorna ver1.2 Dsc"),
                            std::string("Vorna ver9.9 Dsc"), std::string("Vorna ver2.2 Prt")}) {
    SCOPED_TRACE(magic);
    // The body stays a sound 4.1 document and only its first 16 bytes change, so the version text
    // alone must cause the refusal. Each replacement is exactly 16 characters long, the last being
    // the magic of a part file.
    Bytes input = Music4x("Vorna ver4.1 Dsc").Build();
    std::copy(magic.begin(), magic.end(), input.begin());
    Upgraded u = RunUpgrade(input);
    EXPECT_EQ(u.result, -1);
    EXPECT_EQ(u.out, Bytes(u.out.size(), kUntouched));
  }
}

struct Malformed {
  const char* name;
  // A function and not the bytes themselves, so that each input is built in its turn and the
  // megabyte-sized one does not sit in memory with the others.
  std::function<Bytes()> build;
  bool part_file = false;
};

// Takes the bytes by value, so a change never reaches the buffer it was copied from.
Bytes Mutated(Bytes b, const std::function<void(Bytes&)>& f) {
  f(b);
  return b;
}

TEST(UpgradeRobustness, MalformedInputsAreRefused) {
  const auto v41 = [] { return Music4x("Vorna ver4.1 Dsc"); };
  const auto v22 = [] { return MusicOld("Vorna ver2.2 Dsc"); };
  // An entry's offset field follows its two-byte type. The end entries are 544 in 4.x, 67 in 2.2
  // and 4 in a part file, and moving one of those changes where the input says it ends.
  const auto off = [](std::uint32_t index) { return EntryAt(index) + 2; };
  // The offsets chosen are just wrong enough: 0x100 lies within a 4.x directory, which runs to
  // 0x2250; 0x200 lies within an old one, which runs to 0x480; and 8000 is short of a part file's
  // 8784-byte head.
  const Malformed cases[] = {
      {"4.1 offset below the one before", [&] { return Mutated(v41().Build(), [&](Bytes& b) { Put32(b, off(40), U32(b, off(39)) - 1); }); }},
      {"4.1 end offset past the input", [&] { return Mutated(v41().Build(), [&](Bytes& b) { Put32(b, off(544), static_cast<std::uint32_t>(b.size() + 1)); }); }},
      {"4.1 first section inside the directory", [&] { return Mutated(v41().Build(), [&](Bytes& b) { Put32(b, off(0), 0x100); }); }},
      {"4.1 huge offset", [&] { return Mutated(v41().Build(), [&](Bytes& b) { Put32(b, off(300), 0xFFFFFFF0u); }); }},
      {"4.1 no end entry", [&] { return Mutated(v41().Build(), [&](Bytes& b) { b[EntryAt(544)] = 0; }); }},
      {"4.1 header blocks without end", [&] { return v41().Entry(3, 0x0501, {0x10, 0x01, 0, 0, 2, 0, 0, 0, 'a', 'b'}).Build(); }},
      {"4.1 header block past its section", [&] { return v41().Entry(3, 0x0501, {0x10, 0x01, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}).Build(); }},
      {"4.1 staff without end", [&] { return v41().Content(B::Index4x(3, 4), {0xC1, 0x40, 0x00, 0xD0, 0x1F}).Build(); }},
      {"4.1 empty staff section", [&] { return v41().Content(B::Index4x(3, 9), {}).Build(); }},
      {"4.1 lyric line without end", [&] { return v41().Content(B::Index4x(1, 20), {'l', 'a'}).Build(); }},
      {"4.1 channel events without end of track", [&] { return v41().Content(B::Index4x(5, 0), {0x00, 0xB0, 0x07, 0x64}).Build(); }},
      {"4.1 system exclusive without end of track", [&] { return v41().Content(1, {0x00, 0xF0, 0x05, 0x01}).Build(); }},
      {"4.1 short song header", [&] { return v41().Content(0, Bytes(1023, 0)).Build(); }},
      {"4.0 header blocks without end", [&] { return Music4x("Vorna ver4.0 Dsc").Entry(3, 0x0501, {0x20, 0, 0, 0}).Build(); }},
      {"4.0 staff without end", [&] { return Music4x("Vorna ver4.0 Dsc").Content(B::Index4x(1, 4), {0xA3, 0x1F, 0x40, 0x00}).Build(); }},
      {"2.2 offset below the one before", [&] { return Mutated(v22().Build(), [&](Bytes& b) { Put32(b, off(20), U32(b, off(19)) - 1); }); }},
      {"2.2 sections end past the input", [&] { return Mutated(v22().Build(), [&](Bytes& b) { Put32(b, off(67), static_cast<std::uint32_t>(b.size() + 1)); }); }},
      {"2.2 first section inside the directory", [&] { return Mutated(v22().Build(), [&](Bytes& b) { Put32(b, off(0), 0x200); }); }},
      {"2.2 staff without end", [&] { return v22().Content(B::OldStaff(4, 1), {0xC1, 0x40, 0x00}).Build(); }},
      {"2.2 lyric line without end", [&] { return v22().Content(B::OldLyric(3), {'x'}).Build(); }},
      {"2.2 channel events without end of track", [&] { return v22().Content(B::OldChannelEvents(1), {0x00, 0xB0, 0x07, 0x64}).Build(); }},
      {"2.2 running status with no status", [&] { return v22().Content(B::OldChannelEvents(1), {0x00, 0x07, 0x64, 0x00, 0xFF, 0x2F, 0x00}).Build(); }},
      {"2.2 tempo stream with other events", [&] { return v22().Content(2, {0x00, 0x90, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00}).Build(); }},
      {"2.2 short song header", [&] { return v22().Content(0, Bytes(799, 0)).Build(); }},
      {"3.1 short song header", [&] { return MusicOld("Vorna ver3.1 Dsc").Content(0, Bytes(1000, 0)).Build(); }},
      {"2.2 a song too long for a delta", [&] {
         Bytes staff;
         // D0 1F lasts 96 ticks, or (31 + 1) * 3, so D0 7F 01 with its second 7-bit digit lasts
         // (255 + 1) * 3 = 768. 349526 of them make 268,435,968 ticks, just over the 268,435,455
         // that a four-byte delta can hold; one step fewer would fit.
         for (int i = 0; i < 349526; ++i) staff.insert(staff.end(), {0xD0, 0x7F, 0x01});
         staff.push_back(0xFF);
         return v22().Content(B::OldStaff(1, 0), staff).Build();
       }},
      {"part file staff without end", [&] { return MusicPart().Content(2, {0xD0}).Build(); }, true},
      {"part file lyric without end", [&] { return MusicPart().Content(3, {'a'}).Build(); }, true},
      {"part file sections inside its head", [&] { return Mutated(MusicPart().Build(), [&](Bytes& b) { Put32(b, off(0), 8000); }); }, true},
      {"part file end past the input", [&] { return Mutated(MusicPart().Build(), [&](Bytes& b) { Put32(b, off(4), 0x7FFFFFFF); }); }, true},
      {"part file shorter than its head", [&] { return Bytes{'V', 'o', 'r', 'n', 'a', ' ', 'v', 'e', 'r', '2', '.', '2', ' ', 'P', 'r', 't'}; }, true},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    Upgraded u = RunUpgrade(c.build(), 0x200000, c.part_file);
    // The code must be -1. With 2 MB to write into, a -3 would mean the input's defect had been
    // missed and the output had merely run out.
    EXPECT_EQ(u.result, -1);
    EXPECT_EQ(u.out, Bytes(u.out.size(), kUntouched));
  }
}

TEST(UpgradeRobustness, EveryTruncationIsRefused) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::size_t n = f.bytes.size();
    // Lengths are sampled, densely at the start: one by one below 193, then in steps that grow to
    // 47 near 0x2300. Longer inputs go on by 127 until the last 64 bytes. The full length is left
    // out, as it would convert.
    for (std::size_t len = 0; len < n; len += (len < 0x2300 || len + 64 > n) ? 1 + len / 193 : 127) {
      Upgraded u = RunUpgrade(Bytes(f.bytes.begin(), f.bytes.begin() + len), 0x10000, f.part_file);
      // Fatal, so that one length accepted by mistake does not bring a failure for each of the
      // lengths after it.
      ASSERT_EQ(u.result, -1) << "length " << len;
      ASSERT_EQ(u.out, Bytes(u.out.size(), kUntouched)) << "length " << len;
    }
  }
}

TEST(UpgradeRobustness, RandomByteChangesNeverHarm) {
  // The fixed seed makes each run produce the same inputs, so the fixture and round in a message
  // are enough to repeat a failure. One generator serves all the fixtures: adding one, or drawing
  // once more, changes the inputs of those after it.
  std::mt19937 rng(20240611);
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    int accepted = 0;
    for (int round = 0; round < 150; ++round) {
      Bytes b = f.bytes;
      const int flips = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < flips; ++k) {
        // Half the changes hit the sections, where the events are; the rest anywhere.
        const std::size_t lo = round % 2 ? 0x40 : std::min<std::size_t>(b.size() - 1, 0x480);
        // Changes start at 0x40 at the earliest, so the version text survives and the right reader
        // is exercised. 0x480 is 0x40 + 16 * 68, the end of an old document's directory; the cap
        // at size - 1 keeps the remainder's divisor above zero.
        const std::size_t at = lo + rng() % (b.size() - lo);
        // A third of the changes write FF, which ends a staff or lyric stream and begins an end of
        // track, so streams are often cut short. The rest take a random byte, which may equal the
        // old one.
        b[at] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      }
      accepted += ExpectSafe(b, f.part_file, std::string(f.name) + " round " + std::to_string(round)) > 0;
    }
    // Changes inside notes and marks convert; changes to offsets and ends are refused.
    EXPECT_GT(accepted, 0);
    // Both outcomes have to occur; all accepted or all refused would mean the changes no longer
    // reach one side of the checks.
    EXPECT_LT(accepted, 150);
  }
}

TEST(UpgradeRobustness, HostileStreamsStayLinear) {
  // Streams built to make a careless walk quadratic: notes each followed by a gate event and
  // no step at all, and a tuplet step run with no tuplet end. They convert, or are refused,
  // in bounded time.
  Bytes gates;
  while (gates.size() < 600000) gates.insert(gates.end(), {0xC1, 0x40, 0x00, 0xD8, 0x10, 0x10});
  // The loop leaves 100,000 notes of six bytes each. Looking ahead from every note to the end
  // would take about five billion visits, which would show in the test's running time.
  gates.push_back(0xFF);
  Bytes tuplets;
  while (tuplets.size() < 600000) tuplets.insert(tuplets.end(), {0xD4, 0x0F, 0x03});
  tuplets.push_back(0xFF);
  // The larger capacity keeps these from being turned away for lack of room before the long stream
  // has been walked.
  ExpectSafe(MusicOld("Vorna ver2.2 Dsc").Content(B::OldStaff(1, 0), gates).Build(), false, "gates", 0x200000);
  ExpectSafe(Music4x("Vorna ver4.1 Dsc").Content(B::Index4x(1, 4), tuplets).Build(), false, "tuplets", 0x200000);
}

TEST(UpgradeRobustness, ConversionsShareNothingBetweenCalls) {
  const std::vector<Fixture> fixtures = Fixtures();
  std::vector<Bytes> first;
  for (const Fixture& f : fixtures) first.push_back(RunUpgrade(f.bytes, 0x200000, f.part_file).doc);
  // Again in reverse order, with a failing call between: the same results.
  for (std::size_t i = fixtures.size(); i-- > 0;) {
    // The input without its last byte is refused partway through, so anything a failed call left
    // behind would have its chance to disturb the good call that follows.
    RunUpgrade(Bytes(fixtures[i].bytes.begin(), fixtures[i].bytes.end() - 1), 0x200000, fixtures[i].part_file);
    EXPECT_EQ(RunUpgrade(fixtures[i].bytes, 0x200000, fixtures[i].part_file).doc, first[i]) << fixtures[i].name;
  }
  // And on several threads at once.
  std::vector<Bytes> parallel(fixtures.size());
  // The result vector already has its full size and each thread assigns only its own element, so
  // no lock is needed. The index is captured by value because the loop goes on changing it, and
  // the comparison waits until all have joined.
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < fixtures.size(); ++i)
    threads.emplace_back([&, i] { parallel[i] = RunUpgrade(fixtures[i].bytes, 0x200000, fixtures[i].part_file).doc; });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(parallel, first);
}

TEST(UpgradeRobustness, ExportsReadNoFurtherThanTheInputDeclares) {
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call. RTLD_LOCAL
  // keeps the library's symbols from being used to resolve those of libraries loaded later.
  void* so = dlopen(VEXIL_SO_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto n2n = reinterpret_cast<int32_t (*)(const N2N_ConvArg*)>(dlsym(so, "VEXIL_N2N"));
  auto n2n_part = reinterpret_cast<int32_t (*)(const N2N_ConvArg*)>(dlsym(so, "VEXIL_N2N_PART"));
  ASSERT_TRUE(n2n && n2n_part);
  auto run = [&](auto fn, const Bytes& input, std::size_t capacity) {
    // Exactly the input's bytes, so any read past them is caught.
    Upgraded u;
    u.out.assign(capacity, kUntouched);
    // No input length is passed, so the export has to learn it from the input's own end entry.
    // Fields not set below stay zero.
    N2N_ConvArg arg{};
    arg.output = u.out.data();
    arg.capacity = static_cast<std::uint32_t>(capacity);
    arg.input = input.data();
    u.result = fn(&arg);
    return u;
  };
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    Upgraded lib = run(f.part_file ? n2n_part : n2n, f.bytes, 0x200000);
    Upgraded direct = RunUpgrade(f.bytes, 0x200000, f.part_file);
    EXPECT_GT(lib.result, 0);
    // Compares the whole 2 MB buffers, so the zeroed remainder has to match as well as the
    // document. The run lambda leaves doc empty, which is why out is used.
    EXPECT_EQ(lib.out, direct.out);
    // A document whose declared end lies beyond 2 MB is read as 2 MB at most: here, in
    // an image of exactly 2 MB, that means refused without reading past it.
    Bytes image = f.bytes;
    image.resize(0x200000);
    // Picks the entry that declares the end: 4 in a part file, 544 in a 4.x document, 67 in an
    // older one. Its offset field is overwritten with the largest 32-bit value.
    Put32(image, EntryAt(f.part_file ? 4 : f.name[0] == '4' ? 544 : 67) + 2, 0xFFFFFFFFu);
    EXPECT_EQ(run(f.part_file ? n2n_part : n2n, image, 0x200000).result, -1);
  }
  // The two function pointers are dead after this, so it has to come after the last call through
  // them.
  dlclose(so);
}

}  // namespace
}  // namespace vexil::testing
