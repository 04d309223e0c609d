// The built-in tone tables, drum-set lists and drum name tables: counts and organisation, the
// rows that tell, the lookups, and the text bytes (decoded through iconv, not the generator).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "forms/tones/drum_names.h"
#include "forms/tones/tone_tables.h"
#include "tests/forms_tones/tone_test_support.h"

namespace melodar::forms {
namespace {

// Returns the last k bytes as a view into the name, so the name must outlive the result. k must
// not exceed kToneNameSize, or the unsigned subtraction wraps and substr throws.
std::string_view Tail(const ToneName& n, size_t k) { return NameView(n).substr(kToneNameSize - k); }

// Every name of every table: 28 bytes that decode without a replacement, not starting with FF.
TEST(ToneTables, NamesAreWellFormedCp932) {
  for (const ToneTable* t : {&GsToneTable(), &XgToneTable(), &GmToneTable()}) {
    for (const ToneEntry& e : t->entries) {
      // The cast matters where char is signed: a byte of FF would otherwise compare as -1 and
      // never equal 0xFF.
      EXPECT_NE(static_cast<uint8_t>(e.name[0]), 0xFF);
      EXPECT_EQ(Utf8(NameView(e.name)).find("\uFFFD"), std::string::npos) << Utf8(NameView(e.name));
      EXPECT_LT(e.program, 128);
    }
    for (const ToneGroup& g : t->groups) EXPECT_EQ(g.caption.size(), 24u);
  }
  EXPECT_EQ(Trimmed(kBlankToneName), "");
  // Fourteen full-width spaces at two bytes each make the 28 bytes of a name; Trimmed has to strip
  // these as well as ASCII spaces.
  EXPECT_EQ(NameView(kBlankToneName), Cp932("\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000"));
}

// Expected shape of one table. Both vectors are indexed by group number, so captions needs one
// entry for each count.
struct GroupCase {
  const ToneTable& (*table)();
  std::vector<int> counts;
  std::vector<std::string> captions;  // trimmed
};

// Walks each table group by group, checking size, caption and program range, then checks that the
// group sizes add up to the whole table. The XG captions keep their five leading spaces because
// Trimmed only cuts at the end.
TEST(ToneTables, GroupsHoldTheirCountsCaptionsAndPrograms) {
  const std::vector<GroupCase> cases = {
      {GsToneTable,
       {39, 23, 49, 55, 76, 20, 63, 51, 20, 22, 80, 43, 76, 37, 47, 73, 128},
       {"ピアノ／ハープシコード", "ビブラホン／ベル", "オルガン／ハーモニカ", "ギター／マンドリン", "ベース",
        "バイオリン／ストリングス", "オーケストラ／コーラス", "トランペット／ブラス", "サックス／クラリネット",
        "フルート／リコーダー", "シンセサイザー　１", "シンセサイザー　２", "シンセ　エフェクト", "民族楽器", "打楽器",
        "効果音", "MT-32 Compatible Tones"}},
      {XgToneTable,
       {181, 7, 41, 80, 102, 125, 27, 97, 81, 38, 23, 93, 49, 77, 28, 38, 8},
       {"     Piano", "     Chromatic", "     Percussion", "     Organ", "     Guitar", "     Bass", "     Strings",
        "     Ensemble", "     Brass", "     Reed", "     Pipe", "     Synth Lead", "     Synth Pad",
        "     Synth Effects", "     Ethnic", "     Percussive", "     Sound Effects"}},
      {GmToneTable,
       {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
       {"ピアノ", "クロマチック", "オルガン", "ギター", "ベース", "ストリングス", "アンサンブル", "ブラス", "リード", "パイプ",
        "シンセ・リード", "シンセ・パッド", "シンセ・エフェクト", "エスニック", "パーカッシブ", "サウンド・エフェクト"}},
  };
  // XG groups are not uniform blocks of eight: the second holds program 8 alone and the third
  // takes 9 to 15, so the ranges are listed instead of computed from the group number.
  const std::vector<std::pair<int, int>> xg_programs = {{0, 7}, {8, 8}, {9, 15}, {16, 23}, {24, 31}, {32, 39},
                                                         {40, 47}, {48, 55}, {56, 63}, {64, 71}, {72, 79},
                                                         {80, 87}, {88, 95}, {96, 103}, {104, 111},
                                                         {112, 119}, {120, 127}};
  for (const auto& c : cases) {
    const ToneTable& t = c.table();
    ASSERT_EQ(t.GroupCount(), c.counts.size());
    size_t total = 0;
    for (size_t g = 0; g < t.GroupCount(); ++g) {
      EXPECT_EQ(t.Group(g).size(), static_cast<size_t>(c.counts[g])) << g;
      EXPECT_GE(t.Group(g).size(), 7u);
      EXPECT_EQ(Trimmed(t.groups[g].caption), c.captions[g]);
      // The last GS group runs through all 128 programs, so the rule of eight programs per group,
      // such as 32 to 39 for group 4, does not apply to it.
      const bool mt = t.kind == ToneTableKind::kGs && g == 16;
      const int lo = t.kind == ToneTableKind::kXg ? xg_programs[g].first : mt ? 0 : static_cast<int>(8 * g);
      const int hi = t.kind == ToneTableKind::kXg ? xg_programs[g].second : mt ? 127 : static_cast<int>(8 * g + 7);
      for (const ToneEntry& e : t.Group(g)) {
        EXPECT_GE(e.program, lo);
        EXPECT_LE(e.program, hi);
      }
      total += t.Group(g).size();
    }
    EXPECT_EQ(total, t.entries.size());
    // An index one past the last group must give an empty range, not an out-of-bounds access.
    EXPECT_TRUE(t.Group(t.GroupCount()).empty());
  }
  EXPECT_EQ(GsToneTable().entries.size(), 902u);
  EXPECT_EQ(XgToneTable().entries.size(), 1095u);
  EXPECT_EQ(GmToneTable().entries.size(), 128u);
}

// The GS sets by bank LSB and tag, their order inside each group, and the MT-32 group.
TEST(ToneTables, GsSetsKeepTheirTagsAndOrder) {
  const ToneTable& t = GsToneTable();
  std::map<int, int> by_lsb;
  // Group 16 is left out because its entries carry LSB 1, which the assertion below would reject;
  // it has its own loop at the end.
  for (size_t g = 0; g < 16; ++g) {
    std::vector<std::pair<int, int>> first, pro;
    for (const ToneEntry& e : t.Group(g)) {
      ++by_lsb[e.bank_lsb];
      if (e.bank_lsb == 2) { EXPECT_EQ(Tail(e.name, 7), "[SC-88]"); }
      if (e.bank_lsb == 3) { EXPECT_EQ(Tail(e.name, 10), "[SC-88Pro]"); }
      if (e.bank_lsb == 0) { EXPECT_EQ(Trimmed(e.name).find('['), std::string::npos); }
      ASSERT_TRUE(e.bank_lsb == 0 || e.bank_lsb == 2 || e.bank_lsb == 3);
      (e.bank_lsb == 3 ? pro : first).push_back({e.program, e.bank_msb});
      // This runs after the push, so once the second run has begun, any later entry with another
      // LSB fails here.
      EXPECT_TRUE(pro.empty() || e.bank_lsb == 3) << "SC-88Pro tones come last in group " << g;
    }
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end())) << g;
    EXPECT_TRUE(std::is_sorted(pro.begin(), pro.end())) << g;
  }
  // The three counts add up to 774, which with the 128 entries of group 16 gives the 902 entries
  // of the whole table.
  EXPECT_EQ(by_lsb[0], 226);
  EXPECT_EQ(by_lsb[2], 192);
  EXPECT_EQ(by_lsb[3], 356);
  int p = 0;
  for (const ToneEntry& e : t.Group(16)) {
    // The program must equal the position in the group, so programs 0 to 127 stand in order
    // without a gap.
    EXPECT_EQ(e.program, p++);
    EXPECT_EQ(e.bank_msb, 127);
    EXPECT_EQ(e.bank_lsb, 1);
    EXPECT_EQ(Tail(e.name, 2), "MT");
  }
}

// XG: order by the three bytes, the name layout, model tags and their counts.
TEST(ToneTables, XgNamesAndTagsFollowTheLayout) {
  const ToneTable& t = XgToneTable();
  std::map<std::string, int> tags;
  for (size_t g = 0; g < t.GroupCount(); ++g) {
    std::vector<std::tuple<int, int, int>> keys;
    for (const ToneEntry& e : t.Group(g)) {
      keys.emplace_back(e.program, e.bank_msb, e.bank_lsb);
      const std::string_view n = NameView(e.name);
      EXPECT_EQ(n.substr(16, 7), "       ");
      const std::string tag(n.substr(23));
      // The tag keeps its trailing spaces, so the map keys checked below have to be padded to five
      // bytes too.
      ++tags[tag];
      EXPECT_TRUE(e.bank_msb == 0 || e.bank_msb == 64 || e.bank_msb == 48);
      if (e.bank_msb == 48) { EXPECT_EQ(tag, "MU100"); }
      EXPECT_EQ(e.test_key, g == 5 ? 36 : 60);
      // Eight full-width characters: every lead byte is a CP932 double-byte lead.
      for (size_t i = 0; i < 16; i += 2) EXPECT_GE(static_cast<uint8_t>(n[i]), 0x81) << Utf8(n);
    }
    // Equal neighbours would pass as sorted; duplicates are caught by the uniqueness test instead.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << g;
  }
  EXPECT_EQ(tags["XG   "], 477);
  EXPECT_EQ(tags["MU80 "], 58);
  EXPECT_EQ(tags["MU90 "], 52);
  EXPECT_EQ(tags["MU100"], 508);
  // Indexing the map adds a missing key with count 0, so a missing tag fails its count above, and
  // a size of 4 rules out any fifth tag.
  EXPECT_EQ(tags.size(), 4u);
}

// No two entries of a table share the key the table is searched by.
TEST(ToneTables, SearchKeysAreUnique) {
  std::set<std::pair<int, int>> gs;
  for (const ToneEntry& e : GsToneTable().entries) EXPECT_TRUE(gs.insert({e.program, e.bank_msb}).second);
  for (const ToneTable* t : {&XgToneTable(), &GmToneTable()}) {
    std::set<std::tuple<int, int, int>> keys;
    for (const ToneEntry& e : t->entries) EXPECT_TRUE(keys.insert({e.program, e.bank_msb, e.bank_lsb}).second);
  }
}

// One expected row, with its place given as a group number and an index within that group.
struct TellingRow {
  const ToneTable& (*table)();
  std::string name;  // trimmed
  Tone tone;
  int test_key;  // -1: not checked
  int group;
  int index;  // -1: not checked
};

// Looks up hand-picked rows by tone and checks where they stand. The GM rows include each test key
// other than 60 outside the bass group, fifteen in all, which a later test counts.
TEST(ToneTables, TellingRowsAreFoundWhereTheyStand) {
  const std::vector<TellingRow> rows = {
      {GsToneTable, "ピアノ　１", {0, 0, 0}, 60, 0, 0},
      {GsToneTable, "EG+ローズ 1", {2, 1, 2}, 60, 0, -1},
      {GsToneTable, "Piano + Str.", {0, 24, 3}, 60, 0, -1},
      {GsToneTable, "グロッケンシュピール", {9, 0, 0}, 84, 1, -1},
      {GsToneTable, "チューブラー・ベル", {14, 0, 0}, 72, 1, -1},
      {GsToneTable, "ウッド・ベース", {32, 0, 0}, 36, 4, 0},
      {GsToneTable, "爆発", {127, 3, 0}, 60, 15, -1},
      {GsToneTable, "ピアノ　１", {0, 127, 1}, 60, 16, 0},
      {XgToneTable, "ＧｒａｎｄＰｎｏ", {0, 0, 0}, 60, 0, 0},
      {XgToneTable, "ＧｒｎｄＰｎｏＫ", {0, 0, 1}, 60, 0, 1},
      {XgToneTable, "ＣｏｎＧｒｎｄ", {0, 0, 64}, 60, 0, -1},
      {XgToneTable, "ＭｔｄＣｌａｖｉ", {0, 48, 0}, 60, 0, -1},
      {XgToneTable, "ＣｕｔｔｎｇＮｚ", {0, 64, 0}, 60, 0, -1},
      {XgToneTable, "ＤｓｔＣｕｔＮｚ", {2, 64, 0}, 60, 0, -1},
      {XgToneTable, "Ｃｅｌｅｓｔａ", {8, 0, 0}, 60, 1, 0},
      {GmToneTable, "グランド・ピアノ", {0, 0, 0}, 60, 0, 0},
      {GmToneTable, "グロッケンスピエル", {9, 0, 0}, 84, 1, 1},
      {GmToneTable, "チューブラ・ベル", {14, 0, 0}, 72, 1, 6},
      {GmToneTable, "ハーモニカ", {22, 0, 0}, 72, 2, 6},
      {GmToneTable, "ウッド・ベース", {32, 0, 0}, 36, 4, 0},
      {GmToneTable, "シンセ・ベース　２", {39, 0, 0}, 36, 4, 7},
      {GmToneTable, "チェロ", {42, 0, 0}, 48, 5, 2},
      {GmToneTable, "コントラバス", {43, 0, 0}, 36, 5, 3},
      {GmToneTable, "ティンパニ", {47, 0, 0}, 48, 5, 7},
      {GmToneTable, "チューバ", {58, 0, 0}, 36, 7, 2},
      {GmToneTable, "バリトン・サックス", {67, 0, 0}, 48, 8, 3},
      {GmToneTable, "バスーン", {70, 0, 0}, 48, 8, 6},
      {GmToneTable, "クラリネット", {71, 0, 0}, 72, 8, 7},
      {GmToneTable, "ピッコロ", {72, 0, 0}, 84, 9, 0},
      {GmToneTable, "フルート", {73, 0, 0}, 72, 9, 1},
      {GmToneTable, "リコーダー", {74, 0, 0}, 72, 9, 2},
      {GmToneTable, "パン・フルート", {75, 0, 0}, 72, 9, 3},
      {GmToneTable, "ボトル・ブロー", {76, 0, 0}, 72, 9, 4},
  };
  for (const auto& r : rows) {
    const ToneLookup found = FindToneEntry(r.table(), r.tone);
    // Stops the test on a miss, since the entry is dereferenced next.
    ASSERT_TRUE(found.found()) << r.name;
    const std::string name = Trimmed(found.entry->name);
    // Only the beginning is compared, because a GS name may go on with padding and a tag after the
    // expected text.
    EXPECT_EQ(name.substr(0, r.name.size()), r.name);
    // Compares all three bytes, so a GS row also has its LSB checked, which the search itself does
    // not do.
    EXPECT_EQ(found.entry->tone(), r.tone) << r.name;
    if (r.test_key >= 0) { EXPECT_EQ(found.entry->test_key, r.test_key) << r.name; }
    EXPECT_EQ(found.group, static_cast<size_t>(r.group)) << r.name;
    if (r.index >= 0) { EXPECT_EQ(found.index, static_cast<size_t>(r.index)) << r.name; }
  }
  // The GS tag stands right-aligned after the name's padding.
  const ToneLookup rhodes = FindToneEntry(GsToneTable(), {2, 1, 2});
  EXPECT_EQ(Tail(rhodes.entry->name, 7), "[SC-88]");
}

// Test keys of GS follow those of GM by program, but not for the bank variations of program 14;
// in the MT-32 group they follow their own list.
TEST(ToneTables, GsTestKeysFollowGmAndTheMt32List) {
  const ToneTable& gm = GmToneTable();
  for (size_t g = 0; g < 16; ++g) {
    for (const ToneEntry& e : GsToneTable().Group(g)) {
      // Indexing by program works because the GM table has one entry per program in order. Program
      // 32 therefore expects 36 in every bank, while program 14 expects 72 in bank 0 and 60 in its
      // variations.
      const int expected = (e.program == 14 && e.bank_msb != 0) ? 60 : gm.entries[e.program].test_key;
      EXPECT_EQ(e.test_key, expected) << int{e.program} << "/" << int{e.bank_msb};
    }
  }
  std::map<int, int> mt;
  for (int p : {23, 35, 61, 72, 73, 82, 83, 87, 99, 102, 107}) mt[p] = 72;
  for (int p : {28, 29, 30, 31, 56, 64, 65, 66, 67, 68, 69, 70, 71, 94}) mt[p] = 36;
  for (int p : {54, 55, 86, 112, 113}) mt[p] = 48;
  for (int p : {74, 75, 101}) mt[p] = 84;
  // The count check comes first because indexing the map with an unlisted program would insert it
  // and yield 0 instead of the default key 60.
  for (const ToneEntry& e : GsToneTable().Group(16)) EXPECT_EQ(e.test_key, mt.count(e.program) ? mt[e.program] : 60) << int{e.program};
  int other = 0;
  for (const ToneEntry& e : gm.entries) other += e.test_key != 60;
  EXPECT_EQ(other, 8 + 15);  // the eight basses and the fifteen others listed
}

struct LookupCase {
  const ToneTable& (*table)();
  Tone tone;
  bool found;
  std::string name;  // trimmed, prefix
};

// Covers hits and misses for both kinds of key. For GS, {2, 1, 0} and {2, 1, 77} find the same
// entry, while for XG {0, 0, 1} is found and {0, 0, 2} is not.
TEST(ToneTables, FindToneEntryComparesTheTablesKey) {
  const std::vector<LookupCase> cases = {
      {GsToneTable, {2, 1, 0}, true, "EG+ローズ 1"},   // GS ignores the bank LSB
      {GsToneTable, {2, 1, 77}, true, "EG+ローズ 1"},
      {GsToneTable, {0, 127, 9}, true, "ピアノ　１"},  // group 16
      {GsToneTable, {0, 126, 0}, false, ""},
      {XgToneTable, {0, 0, 2}, false, ""},  // XG needs all three bytes
      {XgToneTable, {0, 0, 1}, true, "ＧｒｎｄＰｎｏＫ"},
      {XgToneTable, {0, 48, 0}, true, "ＭｔｄＣｌａｖｉ"},
      {XgToneTable, {0, 48, 127}, false, ""},
      {GmToneTable, {0, 8, 0}, false, ""},
      {GmToneTable, {0, 0, 1}, false, ""},
      {GmToneTable, {127, 0, 0}, true, "銃声"},
  };
  for (const auto& c : cases) {
    const ToneLookup r = FindToneEntry(c.table(), c.tone);
    EXPECT_EQ(r.found(), c.found) << int{c.tone.program} << "/" << int{c.tone.bank_msb};
    if (c.found) {
      EXPECT_EQ(Trimmed(r.entry->name).substr(0, c.name.size()), c.name);
    } else {
      // A miss reports group 0 and index 0, the same place as the first entry, so callers have to
      // ask found() before they trust the position. The name is then the blank one.
      EXPECT_EQ(r.group, 0u);
      EXPECT_EQ(r.index, 0u);
      EXPECT_EQ(NameView(r.name), NameView(kBlankToneName));
    }
  }
}

// The whole-table run of the performance screen meets the entries of the group-by-group search.
TEST(ToneTables, WholeRunMatchesGroupOrder) {
  for (const ToneTable* t : {&GsToneTable(), &XgToneTable(), &GmToneTable()}) {
    size_t i = 0;
    for (size_t g = 0; g < t->GroupCount(); ++g)
      for (const ToneEntry& e : t->Group(g)) EXPECT_EQ(&e, &t->entries[i++]);
    EXPECT_EQ(i, t->entries.size());
    for (const ToneEntry& e : t->entries) EXPECT_EQ(FindToneEntry(*t, e.tone()).entry->tone().program, e.program);
  }
}

// The order is part of what is checked, and it does not follow the program number. Rows list bank
// MSB, LSB and program, whereas Tone takes the program first, hence the swap in the comparison.
TEST(DrumSets, GsSetsAreTheGridItemsInOrder) {
  struct Row { std::string name; int msb, lsb, program; };
  const std::vector<Row> rows = {
      {"スタンダ－ド･セット１", 0, 0, 0}, {"スタンダ－ド･セット２[SC-88]", 0, 2, 1}, {"ルーム･セット", 0, 0, 8},
      {"パワー･セット", 0, 0, 16}, {"エレクトロニック･セット", 0, 0, 24}, {"ＴＲ－８０８／９０９･セット", 0, 0, 25},
      {"ダンス･セット　　　　[SC-88]", 0, 2, 26}, {"STANDARD 3        [SC-88Pro]", 0, 3, 2},
      {"HIP HOP           [SC-88Pro]", 0, 3, 9}, {"JUNGLE            [SC-88Pro]", 0, 3, 10},
      {"TECHNO            [SC-88Pro]", 0, 3, 11}, {"CR-78             [SC-88Pro]", 0, 3, 27},
      {"ジャズ･セット", 0, 0, 32}, {"ブラシ･セット", 0, 0, 40}, {"オーケストラ･セット", 0, 0, 48},
      {"エスニック･セット　　[SC-88]", 0, 2, 49}, {"キック＆スネア･セット[SC-88]", 0, 2, 50},
      {"ＳＦＸ･セット　　　　[SC-88]", 0, 2, 56}, {"リズム　ＦＸ･セット　[SC-88]", 0, 2, 57},
      {"ＣＭ－６４／３２Ｌ･セット", 0, 1, 127}, {"TR-606            [SC-88Pro]", 0, 3, 28},
      {"TR-707            [SC-88Pro]", 0, 3, 29}, {"TR-909            [SC-88Pro]", 0, 3, 30},
      {"ASIA              [SC-88Pro]", 0, 3, 52}, {"CYMBAL&CLAPS      [SC-88Pro]", 0, 3, 53},
      {"RHYTHM FX 2       [SC-88Pro]", 0, 3, 58}};
  const DrumSetList sets = GsDrumSets();
  ASSERT_EQ(sets.entries.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const DrumSetEntry& e = sets.entries[i];
    EXPECT_EQ(Trimmed(NameView(e.name)), rows[i].name) << i;
    EXPECT_EQ(e.zero, 0);
    EXPECT_EQ(e.tone(), (Tone{static_cast<uint8_t>(rows[i].program), static_cast<uint8_t>(rows[i].msb),
                              static_cast<uint8_t>(rows[i].lsb)}));
  }
  // Untagged Japanese names: full-width padding and one closing ASCII space.
  EXPECT_EQ(NameView(sets.entries[0].name), Cp932("スタンダ－ド･セット１\u3000\u3000\u3000 "));
}

// Kit names are eight full-width characters plus twelve ASCII spaces, 28 bytes. The second half
// checks matching, where index 0 serves both as the first set and as the answer when nothing
// matches.
TEST(DrumSets, XgKitsAndMatching) {
  const DrumSetList kits = XgDrumKits();
  const std::vector<std::pair<std::string, int>> rows = {
      {"ＳｔａｎｄＫｉｔ", 0}, {"ＳｔｎｄＫｉｔ２", 1}, {"Ｒｏｏｍ　Ｋｉｔ", 8}, {"Ｒｏｃｋ　Ｋｉｔ", 16}, {"ＥｌｃｔｒＫｉｔ", 24},
      {"ＡｎａｌｇＫｉｔ", 25}, {"Ｊａｚｚ　Ｋｉｔ", 32}, {"ＢｒｕｓｈＫｉｔ", 40}, {"ＳｙｍｐｈＫｉｔ", 48}};
  ASSERT_EQ(kits.entries.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(NameView(kits.entries[i].name), Cp932(rows[i].first + std::string(12, ' ')));
    EXPECT_EQ(kits.entries[i].tone(), (Tone{static_cast<uint8_t>(rows[i].second), 127, 0}));
  }
  struct Case { DrumSetList list; Tone tone; size_t index; };
  // GS sets match on the program alone, so {58, 9, 9} still finds index 25. XG kits need all three
  // bytes: {48, 127, 0} finds index 8, but LSB 1 falls back to 0.
  const std::vector<Case> cases = {
      {GsDrumSets(), {127, 0, 0}, 19},  // by program alone: the CM-64/32L set
      {GsDrumSets(), {3, 0, 0}, 0},     // no set program
      {GsDrumSets(), {58, 9, 9}, 25},
      {XgDrumKits(), {8, 127, 0}, 2},
      {XgDrumKits(), {0, 0, 0}, 0},     // bank MSB 0 is no kit
      {XgDrumKits(), {48, 127, 1}, 0},
      {XgDrumKits(), {48, 127, 0}, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchDrumSet(c.list, c.tone), c.index) << int{c.tone.program};
}

// The standard table covers keys 27 to 87 without a gap, 61 entries. The other table has 34
// entries and skips keys such as 52 and 74, so a key cannot be turned into an index by subtraction
// there.
TEST(DrumNames, TablesHoldTheirKeysAndNames) {
  const auto standard = StandardDrumNames();
  ASSERT_EQ(standard.size(), 61u);
  for (size_t i = 0; i < standard.size(); ++i) {
    EXPECT_EQ(standard[i].key, 27 + i);
    EXPECT_EQ(standard[i].program, 0);
    // The view is built with an explicit length, so the name does not need a terminating zero.
    EXPECT_EQ(Utf8(std::string_view(standard[i].name.data(), kDrumNameSize)).find("\uFFFD"), std::string::npos);
  }
  const auto p127 = Program127DrumNames();
  ASSERT_EQ(p127.size(), 34u);
  EXPECT_EQ(p127.back().key, 75);
  for (const auto& e : p127) EXPECT_EQ(e.program, 127);
  // Turns a lookup into readable text, with "(none)" standing for the empty result, so hits and
  // misses can share one list of cases.
  auto name = [](std::span<const DrumNameEntry> t, uint8_t key) -> std::string {
    auto i = FindDrumName(t, key);
    return i ? Trimmed(std::string_view(t[*i].name.data(), kDrumNameSize)) : "(none)";
  };
  struct Case { std::span<const DrumNameEntry> table; uint8_t key; std::string name; };
  const std::vector<Case> cases = {
      {standard, 27, "ハイＱ"}, {standard, 42, "クローズド・ハイ・ハット"}, {standard, 71, "ショート・ハイ・ホイッスル"},
      {standard, 87, "オープン・スルド"}, {standard, 26, "(none)"}, {standard, 88, "(none)"},
      {p127, 52, "(none)"}, {p127, 41, "ロー・タム"}, {p127, 43, "ロー・タム"}, {p127, 38, "スネア・ドラム　１"},
      {p127, 42, "クローズド・ハイハット"}, {p127, 73, "キハダ"}, {p127, 74, "(none)"}, {p127, 34, "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(name(c.table, c.key), c.name) << int{c.key};
  // The lookup returns a position in the table, not a key.
  EXPECT_EQ(*FindDrumName(p127, 41), 6u);  // the first of the two toms
  // Three characters and ten full-width spaces, two bytes each, make 26 bytes, which must fill the
  // name field exactly.
  EXPECT_EQ(std::string_view(standard[0].name.data(), kDrumNameSize), Cp932("ハイＱ" + [] {
              std::string s;
              for (int i = 0; i < 10; ++i) s += "\u3000";
              return s;
            }()));
}

}  // namespace
}  // namespace melodar::forms
