// A character typed into a document text: in a font that is not Shift-JIS a byte in the lead
// ranges is stored escaped; in a Shift-JIS font a lead byte waits for the message carrying its
// second half.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text/doc_text.h"

namespace melodar::editing {

struct TypedChar {
  std::array<uint8_t, 2> bytes{};
  uint32_t size = 0;  // 0: a lead byte is now pending
};

inline TypedChar EncodeTypedChar(uint8_t code, platform::FontCharset charset, uint8_t& pending_lead) {
  if (charset != platform::FontCharset::ShiftJis)
    return platform::IsShiftJisLeadByte(code) ? TypedChar{{platform::kDocTextEscape, code}, 2} : TypedChar{{code, 0}, 1};
  if (pending_lead != 0) {
    const TypedChar pair{{pending_lead, code}, 2};
    pending_lead = 0;
    return pair;
  }
  if (platform::IsShiftJisLeadByte(code)) {
    pending_lead = code;
    return {};
  }
  return {{code, 0}, 1};
}

}  // namespace melodar::editing
