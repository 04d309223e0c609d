// Header-block lists: the library's PropBag reader with a write/read round trip, and the same
// bytes as the header-block section of a document for the model's block getters.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/doc/header_blocks.h"
#include "core/doc/validate.h"
#include "fuzz/doc_walk.h"
#include "tests/support/doc_builder.h"
#include "vexil/prop_bag.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void FuzzPropBag(std::span<const uint8_t> bytes) {
  vexil::PropBag bag;
  bag.Append(vexil::PropItem(7, std::vector<uint8_t>{1, 2, 3}));
  const std::optional<uint32_t> used = bag.Read(bytes);
  if (!used) {
    Check(bag.count() == 1);  // a refused list leaves the bag as it was
    return;
  }
  Check(*used + 4 <= bytes.size() + 4 && *used <= bytes.size());
  std::vector<uint8_t> out(bag.Size());
  const std::optional<uint32_t> written = bag.Write(out);
  Check(written && *written == out.size());
  vexil::PropBag again;
  Check(again.Read(out).has_value());
  Check(again.count() == bag.count());
  for (std::size_t i = 0; i < bag.count(); ++i) {
    Check(again.items()[i].id == bag.items()[i].id && again.items()[i].data == bag.items()[i].data);
  }
  // Too small by one byte: refused, never written past.
  if (!out.empty()) {
    std::vector<uint8_t> small(out.size() - 1);
    Check(!bag.Write(small).has_value());
  }
}

void FuzzDocumentBlocks(std::span<const uint8_t> bytes) {
  static melodar::doc::Document doc;
  melodar::testing::DocBuilder().HeaderBlocks(melodar::testing::Bytes(bytes.begin(), bytes.end())).BuildInto(doc);
  if (melodar::doc::ValidateDocument(doc).ok) {
    melodar::fuzz::WalkValidDocument(doc);
  } else {
    melodar::fuzz::WalkAnyDocument(doc);
  }
  for (uint32_t id : {0x10u, 0x20u, 0x40u, 0x1000u, 0xFFu, 0u})
    if (auto b = melodar::doc::FindHeaderBlock(doc, id)) Check(uint64_t{b->data} + b->size <= doc.Image().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  FuzzPropBag(bytes);
  FuzzDocumentBlocks(bytes);
  return 0;
}
