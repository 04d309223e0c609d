// The view window: paints the controller's page view through a back buffer, scrolls, and hands
// keys, clicks and drops to the controller.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <map>
#include <memory>

#include "app/editing_view.h"
#include "app/view_controller.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/fonts/font_library.h"
#include "platform/text/text_codec.h"
#include "render/glyph_metrics.h"

namespace melodar::app {

class ViewWidget final : public QAbstractScrollArea {
 public:
  ViewWidget(ViewController& controller, const platform::FontLibrary& fonts, QWidget* parent = nullptr);
  // Sets both bars from the controller's extent and origin.
  void SyncScrollBars();
  std::function<void(const std::vector<std::string>&)> on_drop;

  // The editing tools: mouse moves, button up, typed characters, the input method and the
  // view timers they start (the hover timer and the audition timers).
  void SetEditing(EditingView* editing);
  void StartViewTimer(int id, uint32_t ms);
  void KillViewTimer(int id);
  std::function<void(int id)> on_timer;
  void CaptureMouse(bool on);
  // Whether the pointer is over the view, for the hover timer.
  bool PointerInView() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void inputMethodEvent(QInputMethodEvent*) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  bool focusNextPrevChild(bool next) override;
  void wheelEvent(QWheelEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  ViewController& controller_;
  const platform::FontLibrary& fonts_;
  render::GlyphMetricTable glyphs_;
  platform::TextCodec codec_;
  bool syncing_ = false;
  EditingView* editing_ = nullptr;
  std::unique_ptr<platform::ImageCanvas> measurer_;
  std::map<int, std::unique_ptr<QTimer>> timers_;
  bool ime_open_ = false;
  void TypeText(const QString& text);
  bool EditingKeyPress(QKeyEvent* e);
  void FollowInputMethod();
  static bool ClickButton(Qt::MouseButton b);
};

}  // namespace melodar::app
