#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexil {

// One header block held as a property: an id and an owned copy of its data.
struct PropItem {
  std::uint32_t id = 0;
  std::vector<std::uint8_t> data;

  PropItem() = default;
  PropItem(std::uint32_t item_id, std::span<const std::uint8_t> bytes) : id(item_id) { SetData(bytes); }
  void SetData(std::span<const std::uint8_t> bytes) { data.assign(bytes.begin(), bytes.end()); }
  std::uint32_t length() const { return static_cast<std::uint32_t>(data.size()); }
};

// A header-block list in memory: items in insertion order, ids not checked for
// uniqueness. Serialised as {u32 id, u32 length, data} records ended by {0xFF, 0}.
class PropBag {
 public:
  static constexpr std::uint32_t kEndId = 0xFF;
  static constexpr std::uint32_t kRecordHeader = 8;

  void Append(PropItem item) { items_.push_back(std::move(item)); }
  // The first item whose id & mask equals key.
  const PropItem* Find(std::uint32_t key, std::uint32_t mask = 0xFFFFFFFFu) const;
  PropItem* Find(std::uint32_t key, std::uint32_t mask = 0xFFFFFFFFu);

  // Bytes the items take, and with the end record.
  std::uint32_t ItemsSize() const;
  std::uint32_t Size() const { return ItemsSize() + kRecordHeader; }

  // Items then the end record; nothing when they do not fit (records that fit before
  // the one that does not are written). Returns the bytes written.
  std::optional<std::uint32_t> Write(std::span<std::uint8_t> dest) const;
  // The same without the end record, to put blocks in front of an existing list.
  std::optional<std::uint32_t> WriteItems(std::span<std::uint8_t> dest) const;

  // Appends one item per record up to the end record. Returns the bytes consumed up to
  // and including the end id (not its length word). A record that runs past the source
  // or a list without its end id is refused and the bag is left as it was.
  std::optional<std::uint32_t> Read(std::span<const std::uint8_t> source);

  void Clear() { items_.clear(); }
  std::size_t count() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<PropItem>& items() const { return items_; }

 private:
  std::vector<PropItem> items_;
};

}  // namespace vexil
