// The window-system services a Qt-free tool window needs: timers, mouse capture, repaint,
// closing and the frame's foreground. The Qt shell implements it; tests record the calls.
#pragma once

#include <cstdint>

#include "platform/gfx/canvas.h"

namespace melodar::forms {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void SetTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void CaptureMouse(bool capture) = 0;
  // The window's current drawing surface, for handlers that redraw a record at once.
  virtual platform::Canvas* DrawingCanvas() = 0;
  virtual void Invalidate() = 0;
  // Puts what was drawn on the screen now, before the handler returns: a pressed look that
  // has to be seen while a long action runs.
  virtual void PaintNow() { Invalidate(); }
  virtual void Close() = 0;
  // The system move of a window dragged by its body.
  virtual void DragWindow() {}
  virtual void BringFrameToFront() {}
};

}  // namespace melodar::forms
