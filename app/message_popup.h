// The self-closing message popup: a rounded, top-most tool window centred on the screen with
// yellow bold text, shown without taking the focus.
#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

namespace melodar::app {

inline constexpr int kPopupHeight = 77;
inline constexpr int kPopupCorner = 40;

// Width for a text of this many bytes.
constexpr int PopupWidth(size_t length) { return static_cast<int>(7 * length + 100); }

class MessagePopup {
 public:
  MessagePopup();
  ~MessagePopup();
  // Closes an earlier popup first.
  void Show(const std::string& text);
  void SetTimeout(int ms);
  void SetText(const std::string& text);
  void Close();
  bool IsShown() const { return window_ != nullptr; }
  QWidget* window() const;

 private:
  class Window;
  std::unique_ptr<Window> window_;
};

}  // namespace melodar::app
