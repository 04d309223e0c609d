/*
 * Encodes the fixed captions to CP932 once, at construction, then hands out views into the slots,
 * which live as long as the ButtonCaptions object.
 */
#include "forms/form_button_caption.h"

#include <algorithm>

#include "platform/text/text_codec.h"

namespace melodar::forms {

namespace {

// The order must follow ButtonCaption, whose value is the index: kPart16 is 6 + 15 = 21, the １６
// entry.
constexpr std::array<std::string_view, static_cast<size_t>(ButtonCaption::kCount)> kCaptions{
    "もどる", "実行", "設定", "中止", "終了", "表示",
    "　１", "　２", "　３", "　４", "　５", "　６", "　７", "　８", "　９",
    "１０", "１１", "１２", "１３", "１４", "１５", "１６",
    " する", " しない", " まえ", " うしろ", " 音符", " 歌詞", "削除", "入力", "移動", "閉じる", "変換", "印刷",
};

}  // namespace

ButtonCaptions::ButtonCaptions() {
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  for (size_t i = 0; i < kCaptions.size(); ++i) {
    const std::string bytes = codec.EncodeUtf8(kCaptions[i]).bytes;
    std::copy_n(bytes.begin(), std::min(bytes.size(), kButtonCaptionSlot), slots_[i].begin());
  }
}

std::string_view ButtonCaptions::Slot(ButtonCaption c) const {
  const auto i = static_cast<size_t>(c);
  if (i >= slots_.size()) return {};
  // A caption that fills all 8 bytes has no zero, and the search then gives the full slot.
  const auto& s = slots_[i];
  return {s.data(), static_cast<size_t>(std::find(s.begin(), s.end(), '\0') - s.begin())};
}

}  // namespace melodar::forms
