// The view window: paints the controller's page view through a back buffer, scrolls, and hands
// keys, clicks and drops to the controller.
#pragma once

#include <QAbstractScrollArea>
#include <memory>

#include "app/view_controller.h"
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

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  ViewController& controller_;
  const platform::FontLibrary& fonts_;
  render::GlyphMetricTable glyphs_;
  platform::TextCodec codec_;
  bool syncing_ = false;
};

}  // namespace melodar::app
