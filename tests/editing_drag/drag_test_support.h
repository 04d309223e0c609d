// What the drag suites check after every drag: the bytes of a staff, a sound document, and that
// one undo step brings every byte back.
#pragma once

#include <gtest/gtest.h>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/validate.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing::drag_testing {

inline testing::Bytes StaffBytes(const doc::Document& d, doc::Pos entry) {
  const doc::StreamView s = doc::EntryStream(d, entry);
  return testing::Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end());
}

inline void ExpectValidAndUndoable(doc::Document& d, const testing::Bytes& before) {
  EXPECT_TRUE(doc::ValidateDocument(d));
  if (d.History().CanUndo()) {
    ASSERT_TRUE(doc::Undo(d));
  }
  EXPECT_EQ(testing::Bytes(d.Bytes().begin(), d.Bytes().end()), before);
}

}  // namespace melodar::editing::drag_testing
