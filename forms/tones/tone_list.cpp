/*
 * Holds the tone list's state: the family, the entry shown in row 0 (top_), the selected row and
 * how far top_ may go. Selecting and scrolling both lead to SendSelected, which hands the chosen
 * tone to the send callback. Since that reads rows_, a change of family_ or top_ must be followed
 * by Fill first, and a new family needs its limit_ before top_ is limited by it.
 */
#include "forms/tones/tone_list.h"

#include <algorithm>

namespace melodar::forms {

namespace {

constexpr int kHalfThumb = ToneListLayout::kThumbHeight / 2;
constexpr int kThumbRange = ToneListLayout::kTrackLength - ToneListLayout::kThumbHeight;

}  // namespace

ToneListModel::ToneListModel(const ToneTable& table, SendFn send, AuditionFn audition)
    : table_(table), send_(std::move(send)), audition_(std::move(audition)) {
  // Nothing is sent until a tone is shown.
  limit_ = ScrollLimit(table_, 0);
  Fill();
}

int ToneListModel::ScrollLimit(const ToneTable& table, size_t group) {
  const int count = static_cast<int>(table.Group(group).size());
  // The GS list stops with the last entry in row 0; the XG and GM lists scroll at least as far
  // as the family's index.
  if (table.kind == ToneTableKind::kGs) return std::max(count - 1, 0);
  // Family 10 with 4 tones gives max(4, 10) - 1 = 9, so the list can scroll past its last tone;
  // rows there are blank and send nothing.
  return std::max(std::max(count, static_cast<int>(group)) - 1, 0);
}

void ToneListModel::Fill() {
  const auto entries = table_.Group(family_);
  for (int r = 0; r < TONE_LIST_ROWS; ++r) {
    const size_t i = static_cast<size_t>(top_) + static_cast<size_t>(r);
    if (i < entries.size()) {
      const ToneEntry& e = entries[i];
      rows_[static_cast<size_t>(r)] = {e.name, e.program, e.bank_msb, e.bank_lsb, e.test_key};
    } else {
      rows_[static_cast<size_t>(r)] = ToneRow{};
    }
  }
  thumb_top_ = ThumbPosition() * kThumbRange / SCROLL_POSITION_MAX;
}

std::optional<Tone> ToneListModel::SelectedTone() const {
  const ToneRow& row = rows_[static_cast<size_t>(selected_)];
  if (row.blank()) return std::nullopt;
  return row.tone();
}

void ToneListModel::SendSelected() {
  if (auto t = SelectedTone(); t && send_) send_(*t);
}

int ToneListModel::ThumbPosition() const { return limit_ > 0 ? SCROLL_POSITION_MAX * top_ / limit_ : 0; }
int ToneListModel::ThumbTop() const { return thumb_top_; }

void ToneListModel::SelectFamily(size_t group) {
  family_ = group < table_.GroupCount() ? group : 0;
  limit_ = ScrollLimit(table_, family_);
  top_ = 0;
  selected_ = 0;
  Fill();
  SendSelected();
}

void ToneListModel::ShowTone(const Tone& tone) {
  const ToneLookup found = FindToneEntry(table_, tone);
  family_ = found.group;
  limit_ = ScrollLimit(table_, family_);
  // Puts the tone found in row 0, the row selected next, as far as the limit allows.
  top_ = std::min(static_cast<int>(found.index), limit_);
  selected_ = 0;
  Fill();
  SendSelected();
}

void ToneListModel::ScrollUpOne() {
  if (top_ <= 0) return;
  --top_;
  Fill();
  // The selected row stays where it is while another tone moves under it, so that tone is sent.
  SendSelected();
}

void ToneListModel::ScrollDownOne() {
  if (top_ >= limit_) return;
  ++top_;
  Fill();
  SendSelected();
}

void ToneListModel::SelectRow(int row) {
  if (row == selected_) return;
  selected_ = row;
  SendSelected();
}

void ToneListModel::Key(ListKey key) {
  switch (key) {
    case ListKey::kUp:
      if (selected_ > 0) SelectRow(selected_ - 1);
      else ScrollUpOne();
      break;
    case ListKey::kDown:
      if (selected_ < TONE_LIST_ROWS - 1) SelectRow(selected_ + 1);
      else ScrollDownOne();
      break;
    case ListKey::kSpace:
      SelectRow((selected_ + 1) % TONE_LIST_ROWS);
      break;
    case ListKey::kShiftSpace:
      // Adding the row count less one steps back without going negative: with five rows, 0 gives
      // 4.
      SelectRow((selected_ + TONE_LIST_ROWS - 1) % TONE_LIST_ROWS);
      break;
    case ListKey::kLeft:
    case ListKey::kRight:
      break;  // one column: nothing beside the selected row
  }
}

void ToneListModel::DragThumb(int d) {
  const int length = ToneListLayout::kTrackLength;
  int position;
  if (d <= kHalfThumb) {
    position = 0;
  } else if (d >= length - kHalfThumb) {
    position = SCROLL_POSITION_MAX;
  } else {
    // The + 1 keeps the result below SCROLL_POSITION_MAX even for an odd thumb height, so only the
    // branch above yields the end position.
    position = SCROLL_POSITION_MAX * (d - kHalfThumb) / (length - ToneListLayout::kThumbHeight + 1);
  }
  // Adding half the range rounds to the nearest entry: halfway down with limit_ 11 gives 6, not 5.
  top_ = (limit_ * position + SCROLL_POSITION_MAX / 2) / SCROLL_POSITION_MAX;
  Fill();
  // Fill has just set the thumb to the place that belongs to top_; this puts it back under the
  // pointer, so it must come after.
  thumb_top_ = position == 0 ? 0 : position == SCROLL_POSITION_MAX ? kThumbRange : d - kHalfThumb;
  SendSelected();
}

ListHit ToneListModel::Press(int x, int y) {
  for (int r = 0; r < TONE_LIST_ROWS; ++r) {
    if (!ToneListLayout::Row(r).Contains(x, y)) continue;
    // Pressing the row already selected hands its test key to the audition callback instead of
    // sending the tone again.
    if (r == selected_) {
      if (const ToneRow& row = rows_[static_cast<size_t>(r)]; !row.blank() && audition_) audition_(row.test_key);
    } else {
      SelectRow(r);
    }
    return ListHit::kRow;
  }
  if (!ToneListLayout::kFrame.Contains(x, y)) return ListHit::kNone;
  if (ToneListLayout::kUpArrow.Contains(x, y)) {
    ScrollUpOne();
    return ListHit::kUpArrow;
  }
  if (ToneListLayout::kDownArrow.Contains(x, y)) {
    ScrollDownOne();
    return ListHit::kDownArrow;
  }
  if (ToneListLayout::kTrack.Contains(x, y)) {
    DragThumb(y - ToneListLayout::kTrackTop);
    return ListHit::kTrack;
  }
  return ListHit::kNone;
}

}  // namespace melodar::forms
