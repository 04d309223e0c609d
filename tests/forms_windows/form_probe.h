// A form window for the tests: the toolkit's shell gives it an image with the real substituted
// fonts, so handlers draw as they would on screen; keys and presses go in as the window system
// would send them. The render check walks the open template and measures every text.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forms/form_toolkit.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/text/text_codec.h"

namespace melodar::forms::probe {

struct ProbeWindow final : WindowHost {
  ProbeWindow(int32_t w, int32_t h, const platform::FontLibrary& fonts, HostedForm& form)
      : image(w, h, fonts), screen(w, h, fonts), form_(form) {}
  platform::ImageCanvas image;
  // What the window system shows: painted only when the form puts its drawing on the screen
  // before the message is done (the paints after it are not modelled).
  platform::ImageCanvas screen;
  std::vector<std::pair<int, int>> timers;
  int closed = 0, painted_now = 0;
  void SetTimer(int id, int ms) override { timers.emplace_back(id, ms); }
  void KillTimer(int) override {}
  void CaptureMouse(bool) override {}
  platform::Canvas* DrawingCanvas() override { return &image; }
  void Invalidate() override {}
  void PaintNow() override {
    ++painted_now;
    form_.Paint(screen);
  }
  void Close() override { ++closed; }
  platform::Rgb ScreenPixel(int32_t x, int32_t y) const {
    const QRgb p = screen.image().pixel(x, y);
    return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))};
  }

 private:
  HostedForm& form_;
};

class ProbeShell final : public FormShell {
 public:
  explicit ProbeShell(const platform::FontLibrary& fonts) : fonts_(fonts) {}
  WindowHost* CreateFormWindow(std::string_view title, const platform::Rect& client, HostedForm& form) override {
    titles.emplace_back(title);
    placed = client;
    form_ = &form;
    window = std::make_unique<ProbeWindow>(client.width, client.height, fonts_, form);
    return window.get();
  }
  platform::Rect WorkArea() const override { return {0, 0, 1600, 1000}; }

  std::vector<std::string> titles;
  platform::Rect placed{};
  std::unique_ptr<ProbeWindow> window;

 private:
  const platform::FontLibrary& fonts_;
  HostedForm* form_ = nullptr;
};

// The engine, the toolkit and its shell in one.
struct FormRig {
  platform::FontLibrary fonts;
  ControlEngine engine;
  ProbeShell shell{fonts};
  FormToolkit toolkit{engine, shell};

  void Key(uint16_t vk, bool shift = false) { toolkit.KeyPress(vk, shift); }
  void Click(int32_t x, int32_t y, bool right = false) {
    toolkit.MousePress(x, y, right, false);
    toolkit.MouseRelease();
  }
  void ClickCentre(const ControlRecord& r, bool right = false) { Click(r.x + r.width / 2, r.y + r.height / 2, right); }
  void Type(std::string_view digits) {
    for (char c : digits) Key(static_cast<uint16_t>(vk::kDigit0 + (c - '0')));
  }
  // Paints the open form into a fresh image and writes it to the tests' output folder.
  std::string Screenshot(const std::string& name) {
    const platform::Rect r = shell.placed;
    platform::ImageCanvas canvas(r.width, r.height, fonts);
    toolkit.Paint(canvas);
    const std::filesystem::path dir = std::filesystem::path(MELODAR_BINARY_DIR) / "test-output" / "forms";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / (name + ".png")).string();
    EXPECT_TRUE(canvas.SavePng(path)) << path;
    return path;
  }
};

// A visible run of characters of one text record: its box as measured with the form font.
struct TextRun {
  const ControlRecord* record;
  std::u16string text;
  platform::Rect box;
  size_t order;  // drawing order
};

inline bool Intersects(const platform::Rect& a, const platform::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
inline bool Covers(const ControlRecord& r, const platform::Rect& b) {
  return r.x <= b.x && b.x + b.width <= r.x + r.width && r.y <= b.y && b.y + b.height <= r.y + r.height;
}
inline bool Opaque(const ControlRecord& r) {
  const uint8_t base = r.kind & 0xFC, style = r.kind & 0x03;
  return (base == KIND_FILL && style != FRAME_NONE) || base == KIND_FILL_TEXT || base == KIND_IMAGE4 ||
         base == KIND_IMAGE1;
}

// Every text of the open form must fit its record, and no two visible texts may overlap; a
// text wholly under a later opaque record is hidden and counts as neither. Returns the faults.
inline std::vector<std::string> TextFaults(FormRig& rig) {
  const FormTemplate& form = rig.toolkit.Template();
  platform::ImageCanvas measure(8, 8, rig.fonts);
  SelectFormFont(measure);
  // The em square the cells are laid out for; the cell of a substituted face may be taller,
  // but its ink stays inside the em.
  const int32_t line = 12;
  platform::TextCodec codec(platform::LegacyEncoding::Cp932);
  std::vector<const ControlRecord*> drawn;
  std::function<void(std::span<const ControlRecord>, int)> walk = [&](std::span<const ControlRecord> t, int depth) {
    for (const ControlRecord& r : t) {
      if (r.IsEnd()) return;
      if (r.kind >= KIND_GROUP) {
        if (depth < kMaxGroupDepth && r.IsGroup()) walk(form.content->Children(r.data), depth + 1);
        continue;
      }
      drawn.push_back(&r);
    }
  };
  walk(form.records, 0);
  std::vector<TextRun> runs;
  std::vector<std::string> faults;
  auto describe = [&](const TextRun& run) {
    std::ostringstream s;
    std::string u8;
    for (char16_t c : run.text) u8 += codec.DecodeToUtf8(codec.EncodeUtf16(std::u16string(1, c)).bytes);
    s << "\"" << u8 << "\" at (" << run.box.x << "," << run.box.y << "," << run.box.width << "," << run.box.height
      << ") of record (" << run.record->x << "," << run.record->y << "," << run.record->width << ","
      << run.record->height << ")";
    return s.str();
  };
  for (size_t i = 0; i < drawn.size(); ++i) {
    const ControlRecord& r = *drawn[i];
    const uint8_t base = r.kind & 0xFC;
    if (base != KIND_TEXT && base != KIND_FILL_TEXT) continue;
    std::string_view bytes = form.content->Text(r.data);
    bytes = bytes.substr(0, bytes.find('\0'));
    const std::u16string text = codec.DecodeToUtf16(bytes);
    size_t start = 0;
    while (start < text.size()) {
      while (start < text.size() && (text[start] == u' ' || text[start] == u'\u3000')) ++start;
      size_t end = start;
      while (end < text.size() && text[end] != u' ' && text[end] != u'\u3000') ++end;
      if (end > start) {
        const int32_t left = measure.MeasureText(std::u16string_view(text).substr(0, start)).width;
        const int32_t width = measure.MeasureText(std::u16string_view(text).substr(start, end - start)).width;
        runs.push_back({&r, text.substr(start, end - start), {r.x + left, r.y, width, line}, i});
      }
      start = end;
    }
  }
  std::vector<bool> hidden(runs.size(), false);
  for (size_t k = 0; k < runs.size(); ++k) {
    const TextRun& run = runs[k];
    for (size_t j = run.order + 1; j < drawn.size(); ++j) {
      const ControlRecord& over = *drawn[j];
      if (!Opaque(over) || !Intersects({over.x, over.y, over.width, over.height}, run.box)) continue;
      if (Covers(over, run.box)) {
        hidden[k] = true;
        break;
      }
      faults.push_back(describe(run) + " is partly covered by (" + std::to_string(over.x) + "," +
                       std::to_string(over.y) + "," + std::to_string(over.width) + "," +
                       std::to_string(over.height) + ")");
    }
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    if (hidden[k]) continue;
    if (!Covers(*runs[k].record, runs[k].box)) faults.push_back(describe(runs[k]) + " leaves its record");
    for (size_t m = k + 1; m < runs.size(); ++m)
      if (!hidden[m] && runs[m].record != runs[k].record && Intersects(runs[k].box, runs[m].box))
        faults.push_back(describe(runs[k]) + " overlaps " + describe(runs[m]));
  }
  return faults;
}

// Each record the focus visits from the first, walked with Tab; stops when the focus stays.
inline std::vector<const ControlRecord*> TabWalk(FormRig& rig, size_t limit = 64) {
  std::vector<const ControlRecord*> seen{rig.toolkit.Focused()};
  for (size_t i = 0; i < limit; ++i) {
    if (!rig.toolkit.FormFocusNext()) break;
    seen.push_back(rig.toolkit.Focused());
  }
  return seen;
}

}  // namespace melodar::forms::probe
