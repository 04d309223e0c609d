// Hosts one Qt-free tool window on a QWidget: paints it through an ImageCanvas back buffer and
// forwards mouse presses, moves, releases, key presses, timers and size changes.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "forms/hosted_form.h"
#include "forms/window_host.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"

class QTimer;

namespace melodar::forms {

// The virtual-key code of a Qt key; nothing for keys the forms do not read. Backtab is Tab
// (the shift comes with the modifiers).
std::optional<uint16_t> VirtualKeyFor(int qt_key, Qt::KeyboardModifiers modifiers);

class FormWidget final : public QWidget, public WindowHost {
 public:
  FormWidget(const platform::FontLibrary& fonts, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~FormWidget() override;

  // The form to host (not owned); set before the widget is shown.
  void SetForm(HostedForm* form) { form_ = form; }
  void SetBringFrameToFront(std::function<void()> f) { bring_frame_ = std::move(f); }
  // Called when the window closes, whoever closed it.
  void SetOnClosed(std::function<void()> f) { on_closed_ = std::move(f); }

  // WindowHost
  void SetTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  void CaptureMouse(bool capture) override;
  platform::Canvas* DrawingCanvas() override { return buffer_.get(); }
  void Invalidate() override { update(); }
  void PaintNow() override { repaint(); }
  void Close() override { close(); }
  void DragWindow() override;
  void BringFrameToFront() override {
    if (bring_frame_) bring_frame_();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Tab and Backtab move the form's own focus, not Qt's.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void Press(QMouseEvent* event, bool double_click);

  const platform::FontLibrary& fonts_;
  HostedForm* form_ = nullptr;
  std::unique_ptr<platform::ImageCanvas> buffer_;
  std::map<int, QTimer*> timers_;
  std::function<void()> bring_frame_;
  std::function<void()> on_closed_;
};

}  // namespace melodar::forms
