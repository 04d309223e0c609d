// The performance palette: four value fields (key shift, tempo, master volume, measure) and
// six transport buttons over one control table. Values go straight into the song header and
// out to the player; nothing of it is an undo step or marks the document modified.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/doc/document.h"
#include "forms/control_engine.h"
#include "forms/playback_control.h"
#include "forms/window_host.h"

namespace melodar::forms {

// The cursor and view operations the palette drives.
class PaletteView {
 public:
  virtual ~PaletteView() = default;
  // Moves the cursor to the measure (1-based) and answers the measure reached.
  virtual int GoToMeasure(int measure) = 0;
  virtual int MeasureAtCursor() const = 0;
  // Playback tick of the first event of the measure holding the cursor.
  virtual uint32_t CursorMeasureStartTick() const = 0;
  virtual void UpdateScrollBars() = 0;
  virtual void RepaintView() = 0;
  virtual void PositionChanged() = 0;
  virtual void ClearPlaylist() = 0;
};

inline constexpr int kPaletteWidth = 218;
inline constexpr int kPaletteHeight = 74;
inline constexpr int TIMER_PALETTE_REPEAT = 0x67;
inline constexpr const char* kPaletteWindowText = "LumaPelto";

// Routines of the palette's records.
enum class PaletteRoutine : uint16_t {
  None, KeyShift, Tempo, Volume, Measure, First, Previous, Stop, Play, Next, Last, Close,
};

// Records of the palette table, in drawing order.
enum PaletteRecord : size_t {
  PR_BACKGROUND, PR_FRAME, PR_CAPTION_KEY, PR_CAPTION_TEMPO, PR_CAPTION_VOLUME, PR_CAPTION_MEASURE,
  PR_STRIP_LEFT, PR_STRIP_RIGHT,
  PR_KEY_FIELD, PR_KEY_TEXT, PR_TEMPO_FIELD, PR_TEMPO_TEXT, PR_TEMPO_BEAT, PR_VOLUME_FIELD, PR_VOLUME_TEXT,
  PR_MEASURE_FIELD, PR_MEASURE_TEXT,
  PR_BUTTONS,  // six buttons of three records each: face, icon, frame
  PR_CLOSE = PR_BUTTONS + 18,
  PR_END,
  PR_COUNT,
};
enum PaletteButton : size_t { PB_FIRST, PB_PREVIOUS, PB_STOP, PB_PLAY, PB_NEXT, PB_LAST, PB_COUNT };

class PerformancePalette final : public ControlContent {
 public:
  PerformancePalette(doc::Document& doc, PlaybackControl& playback, PaletteView& view, ControlEngine& engine,
                     WindowHost& host);

  // Window events (client pixels).
  void Paint(platform::Canvas& canvas);
  void LeftButtonDown(int32_t x, int32_t y);
  void RightButtonDown(int32_t x, int32_t y);
  void LeftButtonDoubleClick(int32_t x, int32_t y);
  void ButtonUp();
  void Timer(int id);
  // The position or the document changed.
  void PositionChanged();

  void LoadPaletteValues();
  void PlayFromCursor();
  void PaletteShowPlayPressed();
  void PaletteLightPlayIcon();
  void PaletteResetTransport();

  // What the fields show.
  const std::string& key_shift_text() const { return key_text_; }
  const std::string& tempo_text() const { return tempo_text_; }
  const std::string& volume_text() const { return volume_text_; }
  const std::string& measure_text() const { return measure_text_; }
  int key_shift() const { return key_shift_; }
  int master_volume() const { return volume_; }
  int measure() const { return measure_; }
  uint8_t beat_glyph() const { return beat_glyph_; }
  bool repeating() const { return repeat_ != nullptr; }
  std::span<const ControlRecord> records() const { return records_; }
  std::span<ControlRecord> records() { return records_; }
  ControlRecord& button_frame(PaletteButton b) { return records_[PR_BUTTONS + 3 * b + 2]; }
  ControlRecord& button_icon(PaletteButton b) { return records_[PR_BUTTONS + 3 * b + 1]; }

  // ControlContent
  std::span<ControlRecord> Children(uint32_t data) override;
  std::string_view Text(uint32_t data) const override;
  std::span<const uint8_t> Bits(uint32_t data) const override;
  std::optional<BitmapDescriptor> Bitmap(uint32_t data) const override;
  void OwnerDraw(uint32_t data, const ControlRecord& record, platform::Canvas& canvas) override;

 private:
  void ButtonDown(int32_t x, int32_t y, uint8_t button, bool double_click);
  void Run(PaletteRoutine routine);
  void StartPaletteRepeat(std::function<void()> repeat, std::function<void()> release);
  void StepKeyShift();
  void StepTempo();
  void StepVolume();
  void StepMeasure();
  void AfterMove(bool send_setup);
  void ShowButton(PaletteButton b, bool pressed);
  void SetMeasure(int reached);
  void FormatValues();
  void Redraw(std::initializer_list<size_t> records);
  std::span<uint8_t> SongHeaderBytes();

  doc::Document& doc_;
  PlaybackControl& playback_;
  PaletteView& view_;
  ControlEngine& engine_;
  WindowHost& host_;
  std::array<ControlRecord, PR_COUNT> records_;
  std::array<ControlRecord, 1> close_child_;
  uint8_t button_ = BUTTON_LEFT;
  std::function<void()> repeat_, release_;
  bool rearmed_ = false;
  bool close_held_ = false;
  int key_shift_ = 0, volume_ = 75, measure_ = 1;
  uint8_t beat_glyph_ = 32;
  std::string key_text_ = " 00", tempo_text_ = "120", volume_text_ = "075", measure_text_ = "001";
};

// The built-in pixels of the palette's resource bitmaps (30 background, 38 side strips,
// 7 button faces).
class PaletteBitmaps final : public BitmapSource {
 public:
  std::optional<platform::Bitmap> Load(uint32_t resource_id, int32_t width, int32_t height) const override;
};

}  // namespace melodar::forms
