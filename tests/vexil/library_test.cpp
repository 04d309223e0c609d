/*
 * Tests the built shared library from outside, the way a host program would use it. The fixture
 * loads it with dlopen for each test, and calls go through function pointers looked up by name.
 * Two tests read the output of nm and readelf instead, to check the exported names and the linked
 * libraries. The last test needs no loaded library: it compares the record sizes seen by C with
 * those seen by C++.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vexil.h"

// Fills five record sizes as C sees them, in the order S2N, NewScore, N2S, N2N, RT, and returns
// the offset of drum_key_counts.
extern "C" size_t vexil_c_record_sizes(size_t out[5]);

namespace {

// Collects what the command prints on standard output. The result is an empty string if the pipe
// can't be opened.
std::string CommandOutput(const std::string& cmd) {
  std::string out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf;
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

struct Export {
  const char* name;
  const char* second;
};
constexpr Export kExports[] = {
    {"VEXIL_S2N", "vexil_s2n"},
    {"VEXIL_S2ND", "vexil_s2nd"},
    {"VEXIL_N2S", "vexil_n2s"},
    {"VEXIL_SINKI", "vexil_sinki"},
    {"VEXIL_N2N", "vexil_n2n"},
    {"VEXIL_MPU_to_vorna", "vexil_mpu_to_vorna"},
    {"VEXIL_MPU_to_smid", "vexil_mpu_to_smid"},
    {"VEXIL_N2N_PART", "vexil_n2n_part"},
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here and not in the
    // middle of a test. RTLD_LOCAL keeps the library's names out of the global scope.
    handle_ = dlopen(VEXIL_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the handle is still null.
    if (handle_) dlclose(handle_);
  }
  template <typename F>
  F Bind(const char* name) {
    // Nothing checks F against the real signature, so the caller must state it exactly. The
    // pointer is valid only while handle_ stays open.
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  void* handle_ = nullptr;
};

TEST_F(LibraryTest, BindsEveryExportAndItsSecondEntryToOneFunction) {
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    void* first = dlsym(handle_, e.name);
    void* second = dlsym(handle_, e.second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Equal addresses prove that the two names are aliases and not two functions that merely
    // behave alike.
    EXPECT_EQ(first, second);
  }
}

TEST_F(LibraryTest, ExportsNothingElse) {
  std::istringstream nm(CommandOutput("nm -D --defined-only '" VEXIL_SO_PATH "'"));
  std::set<std::string> exported;
  std::string addr, type, name;
  // Each nm line for a defined symbol has three fields: address, type letter and name.
  while (nm >> addr >> type >> name) {
    // Names the toolchain or the sanitizers add start with an underscore.
    if (!name.empty() && name[0] != '_') exported.insert(name);
  }
  std::set<std::string> expected;
  for (const Export& e : kExports) {
    expected.insert(e.name);
    expected.insert(e.second);
  }
  EXPECT_EQ(exported, expected);
}

TEST_F(LibraryTest, LinksOnlyLibcAndTheCxxRuntime) {
  std::istringstream dyn(CommandOutput("readelf -d '" VEXIL_SO_PATH "'"));
  const std::vector<std::string> allowed = {"libc.so", "libstdc++.so", "libm.so", "libgcc_s.so",
                                            "ld-linux", "libasan.so", "libubsan.so"};
  int needed = 0;
  for (std::string line; std::getline(dyn, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    ++needed;
    // Keeps the text after the bracket, such as "libc.so.6]". The test below looks only at the
    // start of the name, so version suffixes and the closing bracket don't matter.
    const std::string lib = line.substr(line.find('[') + 1);
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || lib.rfind(a, 0) == 0;
    EXPECT_TRUE(ok) << "unexpected dependency " << lib;
  }
  EXPECT_LT(needed, 10);
}

TEST_F(LibraryTest, ConversionsNotCarriedYetRefuse) {
  std::vector<std::uint8_t> out(0x1000, 0xAA);
  N2S_ConvArg n2s{};
  n2s.source = out.data();
  EXPECT_EQ(Bind<int32_t (*)(const N2S_ConvArg*)>("VEXIL_N2S")(&n2s), VEXIL_FAILED);
  RTConvArg rt{};
  rt.output = out.data();
  rt.capacity = static_cast<uint32_t>(out.size());
  EXPECT_EQ(Bind<int32_t (*)(const RTConvArg*)>("VEXIL_MPU_to_vorna")(&rt), VEXIL_FAILED);
  EXPECT_EQ(Bind<int32_t (*)(const RTConvArg*)>("VEXIL_MPU_to_smid")(&rt), VEXIL_FAILED);
}

TEST_F(LibraryTest, NewScoreThroughTheExportIsAValidDocument) {
  std::vector<std::uint8_t> out(0x200000 + 128, 0xEE);
  NewScoreArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.override_time = 1;
  arg.time[0] = 6;
  arg.time[1] = 8;
  const int32_t size = Bind<int32_t (*)(const NewScoreArg*)>("vexil_sinki")(&arg);
  // 9,808 is 0x2250 bytes of header and directory plus the 1,024-byte song header; the sections
  // that follow must add to it.
  ASSERT_GT(size, 9808);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 16), "Vorna ver5.0 Dsc");
  EXPECT_EQ(out[0x2250 + 2], 6);
  EXPECT_EQ(out[0x2250 + 3], 8);
  // The closing directory entry, number 544, is at 0x40 + 544 × 16 = 0x2240, and its offset field
  // two bytes in holds the document's length.
  const uint32_t length = out[0x2242] | out[0x2243] << 8 | out[0x2244] << 16 | out[0x2245] << 24;
  EXPECT_EQ(length, static_cast<uint32_t>(size));
  EXPECT_EQ(out[size], 0xEE) << "nothing written past the document";
  // 9,936 is 9,808 plus the 128 spare bytes, which leaves nothing for the remaining sections.
  arg.capacity = 9936;
  EXPECT_EQ(Bind<int32_t (*)(const NewScoreArg*)>("VEXIL_SINKI")(&arg), VEXIL_FAILED);
}

TEST_F(LibraryTest, UpgradeOfACurrentDocumentWritesNothing) {
  struct Case {
    const char* fn;
    std::string magic;
    int32_t result;
  };
  const Case cases[] = {
      {"VEXIL_N2N", "Vorna ver5.0 Dsc", VEXIL_N2N_ALREADY_CURRENT},
      {"VEXIL_N2N", "Vorna ver4.1 Dsc", VEXIL_FAILED},  // no sections: refused
      {"VEXIL_N2N", "garbage garbage!", VEXIL_FAILED},
      {"VEXIL_N2N_PART", "Vorna ver3.1 Prt", VEXIL_N2N_ALREADY_CURRENT},
      {"VEXIL_N2N_PART", "Vorna ver2.2 Prt", VEXIL_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    // Zeros follow the magic, so an older document has an empty directory and must be refused,
    // while a current one is recognised.
    std::vector<std::uint8_t> in(0x4000, 0);
    std::copy(c.magic.begin(), c.magic.end(), in.begin());
    std::vector<std::uint8_t> out(0x4000, 0xEE);
    N2N_ConvArg arg{};
    arg.output = out.data();
    arg.capacity = static_cast<uint32_t>(out.size());
    arg.input = in.data();
    EXPECT_EQ(Bind<int32_t (*)(const N2N_ConvArg*)>(c.fn)(&arg), c.result);
    EXPECT_EQ(out, std::vector<std::uint8_t>(0x4000, 0xEE)) << "output untouched";
  }
}

TEST_F(LibraryTest, ImportNamesItsDrumKeyCounters) {
  std::vector<std::uint8_t> out(0x1000);
  S2N_ConvArg arg{};
  arg.output = out.data();
  arg.capacity = static_cast<uint32_t>(out.size());
  arg.read = [](void*, uint32_t, uint32_t) {};
  // Far too small a buffer: refused, but the counters are named and cleared.
  EXPECT_EQ(Bind<int32_t (*)(S2N_ConvArg*)>("VEXIL_S2N")(&arg), VEXIL_FAILED);
  // The pointer starts as null, so a non-null value was set by the call. Copying it avoids binding
  // the macro's reference to a misaligned field.
  const uint16_t* counts = arg.drum_key_counts;  // copied out: the record is packed
  ASSERT_NE(counts, nullptr);
  for (int k = 0; k < 128; ++k) EXPECT_EQ(counts[k], 0) << k;
}

TEST(RecordLayout, CAndCxxAgree) {
  size_t sizes[5];
  EXPECT_EQ(vexil_c_record_sizes(sizes), offsetof(S2N_ConvArg, drum_key_counts));
  EXPECT_EQ(sizes[0], sizeof(S2N_ConvArg));
  EXPECT_EQ(sizes[1], sizeof(NewScoreArg));
  EXPECT_EQ(sizes[2], sizeof(N2S_ConvArg));
  EXPECT_EQ(sizes[3], sizeof(N2N_ConvArg));
  EXPECT_EQ(sizes[4], sizeof(RTConvArg));
  // The 32-bit sizes plus 4 per widened field.
  EXPECT_EQ(sizeof(S2N_ConvArg), 0x6Fu + 4 * 6);
  // These totals hold for 64-bit pointers and packed records: S2N_ConvArg comes to 111 + 24 = 135
  // bytes, an odd size that padding would not allow.
  EXPECT_EQ(sizeof(NewScoreArg), 0x52u + 4 * 2);
  EXPECT_EQ(sizeof(N2S_ConvArg), 0x18u + 4 * 4);
  EXPECT_EQ(sizeof(N2N_ConvArg), 0x10u + 4 * 3);
  EXPECT_EQ(sizeof(RTConvArg), 0x34u + 4 * 4);
}

}  // namespace
