/*
 * Tests PropBag, an ordered list of records with an id and data, in memory and in its byte form.
 * Record, Cat and kEnd build the expected bytes by hand, so Write and Read are each checked
 * against them and not only against each other. A record is a 32-bit id, a 32-bit length and the
 * data, and a list ends with id 0xFF.
 */
#include "vexil/prop_bag.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexil {
namespace {

std::vector<std::uint8_t> Record(std::uint32_t id, std::vector<std::uint8_t> data) {
  std::vector<std::uint8_t> r;
  for (std::uint32_t v : {id, static_cast<std::uint32_t>(data.size())})
    for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Eight bytes, since the end record has a length field too, set to 0.
const std::vector<std::uint8_t> kEnd = Record(0xFF, {});

TEST(PropBag, EmptyBagWritesOnlyTheEndRecord) {
  PropBag bag;
  EXPECT_EQ(bag.Size(), 8u);
  std::vector<std::uint8_t> out(8);
  EXPECT_EQ(bag.Write(out), 8u);
  EXPECT_EQ(out, kEnd);
  // WriteItems leaves out the end record, so an empty bag writes nothing.
  EXPECT_EQ(bag.WriteItems(out), 0u);
  std::vector<std::uint8_t> small(7);
  EXPECT_FALSE(bag.Write(small).has_value());
}

TEST(PropBag, KeepsInsertionOrderAndDuplicateIds) {
  PropBag bag;
  bag.Append(PropItem(0x110, std::vector<std::uint8_t>{1, 2}));
  bag.Append(PropItem(0x20, {}));
  bag.Append(PropItem(0x110, std::vector<std::uint8_t>{3}));
  // The sizes are 10 + 8 + 9 for the items and 8 for the end: 35 bytes.
  const auto expected = Cat({Record(0x110, {1, 2}), Record(0x20, {}), Record(0x110, {3}), kEnd});
  ASSERT_EQ(bag.Size(), expected.size());
  std::vector<std::uint8_t> out(expected.size());
  EXPECT_EQ(bag.Write(out), expected.size());
  EXPECT_EQ(out, expected);
  // With a duplicate id, Find returns the item that was appended first.
  EXPECT_EQ(bag.Find(0x110)->data, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(bag.Find(0x20)->length(), 0u);
}

TEST(PropBag, FindMatchesUnderMask) {
  PropBag bag;
  for (std::uint32_t n = 0; n < 16; ++n) bag.Append(PropItem(0x20110000 + n, std::vector<std::uint8_t>{static_cast<std::uint8_t>(n)}));
  // The mask drops the low 16 bits, so all sixteen items match and the first is returned. Without
  // a mask the low digits count, as the next lookup shows.
  const PropItem* first = bag.Find(0x20110000, 0xFFFF0000);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 0x20110000u);
  EXPECT_EQ(bag.Find(0x2011000F)->data[0], 15);
  EXPECT_EQ(bag.Find(0x30040000, 0xFFFF0000), nullptr);
}

TEST(PropBag, WriteRefusesTooLittleRoomButKeepsWhatFitted) {
  PropBag bag;
  bag.Append(PropItem(1, std::vector<std::uint8_t>{9}));
  bag.Append(PropItem(2, std::vector<std::uint8_t>{8, 7}));
  struct Case {
    std::size_t room;
    bool with_end;
    bool fits;
  };
  // The items take 9 + 10 = 19 bytes and the end record brings that to 27. Each limit is tried
  // exactly and one byte short; at 9 only the first record fits.
  const Case cases[] = {{27, true, true}, {26, true, false}, {19, false, true}, {18, false, false}, {9, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    std::vector<std::uint8_t> out(c.room, 0xEE);
    auto n = c.with_end ? bag.Write(out) : bag.WriteItems(out);
    EXPECT_EQ(n.has_value(), c.fits);
    if (c.room >= 9) {
      EXPECT_EQ(out[8], 9) << "the first record was written";
    }
  }
}

TEST(PropBag, ReadTakesRecordsUpToTheEndId) {
  PropBag bag;
  const auto only_end = kEnd;
  // Read counts the end record as four bytes, its id alone, although Write puts out eight.
  EXPECT_EQ(bag.Read(only_end), 4u);
  EXPECT_TRUE(bag.empty());

  const auto list = Cat({Record(0x18, {1, 2, 3}), Record(0x20, {}), kEnd, Record(0x99, {5})});
  // The record after the end id is neither counted nor added.
  EXPECT_EQ(bag.Read(list), 11u + 8u + 4u);
  ASSERT_EQ(bag.count(), 2u);
  EXPECT_EQ(bag.items()[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
  std::vector<std::uint8_t> again(bag.Size());
  bag.Write(again);
  EXPECT_EQ(again, Cat({Record(0x18, {1, 2, 3}), Record(0x20, {}), kEnd}));
}

TEST(PropBag, ReadRefusesListsThatLeaveTheSource) {
  const auto good = Cat({Record(0x18, {1, 2, 3}), Record(0x20, {4}), kEnd});
  // Every cut before the end id is refused; so is a length that points past the source.
  for (std::size_t cut = 0; cut < 11 + 9 + 4; ++cut) {
    SCOPED_TRACE(cut);
    PropBag bag;
    // An item already in the bag shows that a failed read changes nothing, even when whole records
    // came before the cut.
    bag.Append(PropItem(7, {}));
    std::vector<std::uint8_t> part(good.begin(), good.begin() + cut);
    EXPECT_FALSE(bag.Read(part).has_value());
    EXPECT_EQ(bag.count(), 1u) << "a refused read adds nothing";
  }
  auto huge = Cat({Record(0x18, {1}), kEnd});
  // Bytes 4 to 7 are the first record's length, lowest byte first.
  huge[4] = 0xFF;
  huge[7] = 0xFF;  // length 0xFF0000FF
  PropBag bag;
  EXPECT_FALSE(bag.Read(huge).has_value());
}

}  // namespace
}  // namespace vexil
