// The family selector and the five-row scrolling tone list of the melodic tone windows: which
// family is shown, the first shown entry, the selected row, the scroll limit and the scroll bar.
// Every tone that becomes the selected row is sent; clicking the selected row auditions it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "forms/tones/tone_tables.h"

namespace melodar::forms {

inline constexpr int TONE_LIST_ROWS = 5;
inline constexpr int SCROLL_POSITION_MAX = 1000;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// A row buffer: the entry's name and tone; a blank row has bank bytes 0xFF.
struct ToneRow {
  ToneName name = kBlankToneName;
  uint8_t program = 0xFF, bank_msb = 0xFF, bank_lsb = 0xFF, test_key = 0xFF;
  bool blank() const { return bank_msb == 0xFF && bank_lsb == 0xFF; }
  Tone tone() const { return {program, bank_msb, bank_lsb}; }
};

// Client-area geometry of the list: rows, frame, scroll bar and its parts.
struct ToneListLayout {
  static constexpr Rect kFrame{139, 203, 242, 82};
  static constexpr Rect Row(int r) { return {164, 206 + 16 * r, 168, 12}; }
  static constexpr Rect kBar{364, 204, 16, 80};
  static constexpr int kArrow = kBar.w - 2;
  static constexpr Rect kUpArrow{kBar.x + 1, kBar.y + 1, kArrow, kArrow};
  static constexpr Rect kDownArrow{kBar.x + 1, kBar.y + kBar.h - 1 - kArrow, kArrow, kArrow};
  static constexpr int kTrackLength = kBar.h - 2 * kBar.w + 2;  // 50
  static constexpr int kTrackTop = kBar.y + kBar.w - 1;
  static constexpr Rect kTrack{kBar.x + 1, kTrackTop, kArrow, kTrackLength};
  static constexpr int kThumbHeight = (kArrow % 2 == 1) ? kArrow : kArrow - 1;  // 13
};

enum class ListKey : uint8_t { kUp, kDown, kLeft, kRight, kSpace, kShiftSpace };

// What a press in the list's frame hit; the window starts auto-repeat or a drag from it.
enum class ListHit : uint8_t { kNone, kRow, kUpArrow, kDownArrow, kTrack };

class ToneListModel {
 public:
  using SendFn = std::function<void(const Tone&)>;
  using AuditionFn = std::function<void(uint8_t key)>;

  ToneListModel(const ToneTable& table, SendFn send, AuditionFn audition);

  // A new family from the selector: first entry on top and selected, and sent.
  void SelectFamily(size_t group);
  // The tone's family, its entry on top and selected, and sent; a tone without an entry shows
  // group 0 from its first entry.
  void ShowTone(const Tone& tone);

  void Key(ListKey key);
  // A press at client coordinates; also each repetition of a held arrow and each move of a drag.
  ListHit Press(int x, int y);
  void ScrollUpOne();
  void ScrollDownOne();
  // d = pointer y - track top.
  void DragThumb(int d);

  const ToneTable& table() const { return table_; }
  size_t family() const { return family_; }
  int top() const { return top_; }
  int selected() const { return selected_; }
  int limit() const { return limit_; }
  const std::array<ToneRow, TONE_LIST_ROWS>& rows() const { return rows_; }
  // The selected row's tone; none for a blank row.
  std::optional<Tone> SelectedTone() const;
  int ThumbPosition() const;  // 0-1000
  int ThumbTop() const;       // offset of the thumb in the track, in pixels

  static int ScrollLimit(const ToneTable& table, size_t group);

 private:
  void Fill();
  void SendSelected();
  void SelectRow(int row);

  const ToneTable& table_;
  SendFn send_;
  AuditionFn audition_;
  size_t family_ = 0;
  int top_ = 0;
  int selected_ = 0;
  int limit_ = 0;
  int thumb_top_ = 0;
  std::array<ToneRow, TONE_LIST_ROWS> rows_{};
};

}  // namespace melodar::forms
