#include "render/qt/print_targets.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/gfx/painter_canvas.h"

namespace melodar::render::qt {

namespace {

QPageSize SheetOf(const PrinterCaps& caps) {
  const double dpi = caps.log_pixels_y > 0 ? caps.log_pixels_y : 360;
  return QPageSize(QSizeF(caps.physical_width / dpi, caps.physical_height / dpi), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
}

PrinterCaps CapsOfPrinter(QPrinter& printer) {
  const int dpi = printer.resolution();
  const QPageLayout layout = printer.pageLayout();
  const QRect paint = layout.paintRectPixels(dpi);
  const QRect full = layout.fullRectPixels(dpi);
  return PrinterCaps{paint.width(), paint.height(), dpi, full.width(), full.height(), paint.x(), paint.y()};
}

}  // namespace

std::optional<PrinterCaps> LoadDefaultPrinterCaps() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return std::nullopt;
  QPrinter printer(info, QPrinter::HighResolution);
  const PrinterCaps caps = CapsOfPrinter(printer);
  if (caps.horz_res <= 0 || caps.vert_res <= 0 || caps.log_pixels_y <= 0) return std::nullopt;
  return caps;
}

// --- PDF ------------------------------------------------------------------------------------

struct PdfFileTarget::Impl {
  std::unique_ptr<platform::PdfCanvas> canvas;
};

PdfFileTarget::PdfFileTarget(std::string path, const platform::FontLibrary& fonts, PrinterCaps caps)
    : path_(std::move(path)), fonts_(fonts), caps_(caps), impl_(std::make_unique<Impl>()) {}
PdfFileTarget::~PdfFileTarget() = default;

platform::Canvas* PdfFileTarget::Begin(std::string* error) {
  if (!fonts_.MusicFontAvailable()) {
    if (error) *error = "music font missing: " + fonts_.MusicFontError();
    return nullptr;
  }
  impl_->canvas = std::make_unique<platform::PdfCanvas>(path_, SheetOf(caps_), caps_.log_pixels_y, fonts_);
  if (!impl_->canvas->Started()) {
    if (error) *error = impl_->canvas->Error();
    impl_->canvas.reset();
    return nullptr;
  }
  return impl_->canvas.get();
}

bool PdfFileTarget::BeginPage() { return impl_->canvas && impl_->canvas->BeginPage(); }
bool PdfFileTarget::EndPage() { return impl_->canvas && impl_->canvas->EndPage(); }

bool PdfFileTarget::End(std::string* error) {
  const bool ok = impl_->canvas && impl_->canvas->Finish();
  if (!ok && error) *error = impl_->canvas ? impl_->canvas->Error() : "cannot write " + path_;
  impl_->canvas.reset();
  return ok;
}

// --- SVG ------------------------------------------------------------------------------------

struct SvgPageTarget::Impl {
  std::unique_ptr<platform::SvgCanvas> canvas;
};

SvgPageTarget::SvgPageTarget(std::string path, const platform::FontLibrary& fonts, PrinterCaps caps)
    : path_(std::move(path)), fonts_(fonts), caps_(caps), impl_(std::make_unique<Impl>()) {}
SvgPageTarget::~SvgPageTarget() = default;

platform::Canvas* SvgPageTarget::Begin(std::string* error) {
  if (!fonts_.MusicFontAvailable()) {
    if (error) *error = "music font missing: " + fonts_.MusicFontError();
    return nullptr;
  }
  impl_->canvas = std::make_unique<platform::SvgCanvas>(path_, caps_.physical_width, caps_.physical_height,
                                                        caps_.log_pixels_y, fonts_);
  if (!impl_->canvas->Started()) {
    if (error) *error = impl_->canvas->Error();
    impl_->canvas.reset();
    return nullptr;
  }
  return impl_->canvas.get();
}

bool SvgPageTarget::End(std::string* error) {
  const bool ok = impl_->canvas && impl_->canvas->Finish();
  if (!ok && error) *error = impl_->canvas ? impl_->canvas->Error() : "cannot write " + path_;
  impl_->canvas.reset();
  return ok;
}

// --- the default printer --------------------------------------------------------------------

struct DefaultPrinterTarget::Impl {
  Impl(const platform::FontLibrary& f, std::function<std::optional<std::string>()> choose)
      : fonts(f), choose_pdf(std::move(choose)) {}
  const platform::FontLibrary& fonts;
  std::function<std::optional<std::string>()> choose_pdf;
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<platform::PrinterCanvas> printer_canvas;
  std::unique_ptr<PdfFileTarget> pdf;
};

DefaultPrinterTarget::DefaultPrinterTarget(const platform::FontLibrary& fonts,
                                           std::function<std::optional<std::string>()> choose_pdf)
    : impl_(std::make_unique<Impl>(fonts, std::move(choose_pdf))) {
  if (!impl_->info.isNull()) impl_->printer = std::make_unique<QPrinter>(impl_->info, QPrinter::HighResolution);
}
DefaultPrinterTarget::~DefaultPrinterTarget() = default;

PrinterCaps DefaultPrinterTarget::Caps() const {
  return impl_->printer ? CapsOfPrinter(*impl_->printer) : PrinterCaps{};
}

bool DefaultPrinterTarget::OriginAtSheetCorner() const { return !impl_->printer; }

platform::Canvas* DefaultPrinterTarget::Begin(std::string* error) {
  if (!impl_->printer) {
    const auto path = impl_->choose_pdf ? impl_->choose_pdf() : std::nullopt;
    if (!path) {
      if (error) *error = "no printer is installed and no PDF file was chosen";
      return nullptr;
    }
    impl_->pdf = std::make_unique<PdfFileTarget>(*path, impl_->fonts);
    return impl_->pdf->Begin(error);
  }
  impl_->printer->setDocName("Melodar");
  impl_->printer_canvas = std::make_unique<platform::PrinterCanvas>(*impl_->printer, impl_->fonts);
  return impl_->printer_canvas.get();
}

bool DefaultPrinterTarget::BeginPage() {
  if (impl_->pdf) return impl_->pdf->BeginPage();
  return impl_->printer_canvas && impl_->printer_canvas->BeginPage();
}

bool DefaultPrinterTarget::EndPage() {
  if (impl_->pdf) return impl_->pdf->EndPage();
  return impl_->printer_canvas && impl_->printer_canvas->EndPage();
}

bool DefaultPrinterTarget::End(std::string* error) {
  if (impl_->pdf) return impl_->pdf->End(error);
  const bool ok = impl_->printer_canvas && impl_->printer_canvas->Finish();
  impl_->printer_canvas.reset();
  if (!ok && error) *error = "the printer reported an error";
  return ok;
}

}  // namespace melodar::render::qt
