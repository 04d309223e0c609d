/*
 * Adapters that pass the window messages of two hosted forms on to the palette and screen objects
 * that do the work. They hold no logic beyond choosing the call by button and double click.
 */
#include "forms/hosted_form.h"

#include "forms/performance_palette.h"
#include "forms/performance_screen.h"

namespace melodar::forms {

void PaletteForm::Paint(platform::Canvas& canvas) { palette_.Paint(canvas); }

void PaletteForm::MousePress(int32_t x, int32_t y, bool right, bool double_click) {
  if (right) palette_.RightButtonDown(x, y);  // a right double click acts as a press
  else if (double_click) palette_.LeftButtonDoubleClick(x, y);
  else palette_.LeftButtonDown(x, y);
}

void PaletteForm::MouseRelease() { palette_.ButtonUp(); }
void PaletteForm::TimerTick(int id) { palette_.Timer(id); }

void ScreenForm::Paint(platform::Canvas& canvas) { screen_.Paint(canvas); }

// Right presses are dropped, and the double-click flag is ignored, so a left double click arrives
// as an ordinary press.
void ScreenForm::MousePress(int32_t x, int32_t y, bool right, bool) {
  if (!right) screen_.LeftButtonDown(x, y);
}

void ScreenForm::MouseRelease() { screen_.LeftButtonUp(); }
void ScreenForm::MouseMove(int32_t x, int32_t y, bool held) { screen_.MouseMove(x, y, held); }
void ScreenForm::Resized(int32_t w, int32_t h) { screen_.Resize(w, h); }

}  // namespace melodar::forms
