/*
 * Opens the canvases that pages are drawn on, for a real printer, a PDF file or an SVG page, and
 * reports each target's paper in dots as PrinterCaps. PrinterSetup keeps one QPrinter for the
 * paper settings, and DefaultPrinterTarget either borrows it, makes its own or hands the whole job
 * to an inner PdfFileTarget. In each target Begin creates the canvas, the page calls need that
 * canvas, and End finishes and drops it. A null canvas therefore means that no job is open, and
 * the PDF and printer page calls and every End then return false.
 */
#include "render/qt/print_targets.h"

#include <QPageLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QRadioButton>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/gfx/painter_canvas.h"

namespace melodar::render::qt {

namespace {

// Converts the sheet from dots to inches, so 3600 dots at 360 dpi give 10 inches. The vertical
// resolution serves both directions, and 360 replaces one that is zero or negative, which keeps
// the division valid.
QPageSize SheetOf(const PrinterCaps& caps) {
  const double dpi = caps.log_pixels_y > 0 ? caps.log_pixels_y : 360;
  // ExactMatch keeps Qt from swapping the size for a standard sheet that is merely close to it.
  return QPageSize(QSizeF(caps.physical_width / dpi, caps.physical_height / dpi), QPageSize::Inch, QString(),
                   QPageSize::ExactMatch);
}

// The initialiser is positional: printable size, resolution, full sheet size, then the printable
// area's offset from the sheet corner. Both rectangles are taken at the printer's own resolution,
// so all the values share one unit.
PrinterCaps CapsOfPrinter(const QPrinter& printer) {
  const int dpi = printer.resolution();
  const QPageLayout layout = printer.pageLayout();
  const QRect paint = layout.paintRectPixels(dpi);
  const QRect full = layout.fullRectPixels(dpi);
  return PrinterCaps{paint.width(), paint.height(), dpi, full.width(), full.height(), paint.x(), paint.y()};
}

// The default capabilities' margins around the printable area, in millimetres.
QMarginsF DefaultMargins() {
  const PrinterCaps d;
  const double pt = 25.4 / d.log_pixels_y;
  // Order is left, top, right, bottom. The right and bottom margins are what remains of the sheet
  // after the printable area and the left or top offset.
  return QMarginsF(d.physical_offset_x * pt, d.physical_offset_y * pt,
                   (d.physical_width - d.horz_res - d.physical_offset_x) * pt,
                   (d.physical_height - d.vert_res - d.physical_offset_y) * pt);
}

}  // namespace

// printer_ is set on both paths, which is why the other methods dereference it without a check.
PrinterSetup::PrinterSetup() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  has_printer_ = !info.isNull();
  if (has_printer_) {
    printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    return;
  }
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setOutputFormat(QPrinter::PdfFormat);
  // Uses the resolution of the default capabilities, so Caps() counts in the same dots as
  // DefaultMargins().
  printer_->setResolution(PrinterCaps{}.log_pixels_y);
  printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, DefaultMargins(),
                                      QPageLayout::Millimeter));
}

// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
PrinterSetup::~PrinterSetup() = default;

// Read from the printer on each call, so a change confirmed in the dialog shows up in the next
// result.
PrinterCaps PrinterSetup::Caps() const { return CapsOfPrinter(*printer_); }

namespace {

// The sheets offered for a PDF target.
constexpr QPageSize::PageSizeId kPdfSheets[] = {QPageSize::A4, QPageSize::A3, QPageSize::A5, QPageSize::B4,
                                               QPageSize::B5, QPageSize::Letter, QPageSize::Legal};

// Paper size and orientation of a PDF target (Qt's own dialog serves real printers only).
bool RunPdfPageSetup(QPrinter& printer, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("pdf_page_setup");
  dialog.setWindowTitle(QString::fromUtf8("用紙設定"));
  auto* form = new QFormLayout(&dialog);
  auto* sheet = new QComboBox(&dialog);
  sheet->setObjectName("sheet");
  const QPageLayout current = printer.pageLayout();
  for (const auto id : kPdfSheets) {
    sheet->addItem(QPageSize::name(id), static_cast<int>(id));
    // The first item added becomes current by itself, so a sheet outside the list leaves A4
    // selected.
    if (current.pageSize().id() == id) sheet->setCurrentIndex(sheet->count() - 1);
  }
  form->addRow(QString::fromUtf8("用紙サイズ"), sheet);
  // Qt makes radio buttons with the same parent exclusive, so no button group is needed.
  auto* portrait = new QRadioButton(QString::fromUtf8("縦"), &dialog);
  auto* landscape = new QRadioButton(QString::fromUtf8("横"), &dialog);
  portrait->setObjectName("portrait");
  landscape->setObjectName("landscape");
  (current.orientation() == QPageLayout::Landscape ? landscape : portrait)->setChecked(true);
  auto* row = new QHBoxLayout;
  row->addWidget(portrait);
  row->addWidget(landscape);
  form->addRow(QString::fromUtf8("印刷の向き"), row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Starting from a copy carries the margins and their unit over to the new sheet.
  QPageLayout chosen = current;
  chosen.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(sheet->currentData().toInt())));
  chosen.setOrientation(landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
  // A layout the printer refuses returns false, which the caller sees just like a cancelled
  // dialog.
  return printer.setPageLayout(chosen);
}

}  // namespace

// Either dialog edits printer_ in place, and has_printer_ picks the one that suits it.
bool PrinterSetup::RunPageSetupDialog(QWidget* parent) {
  if (!has_printer_) return RunPdfPageSetup(*printer_, parent);
  QPageSetupDialog dialog(printer_.get(), parent);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<PrinterCaps> LoadDefaultPrinterCaps() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return std::nullopt;
  QPrinter printer(info, QPrinter::HighResolution);
  const PrinterCaps caps = CapsOfPrinter(printer);
  // A printer that reports no printable area or resolution counts as no printer at all.
  if (caps.horz_res <= 0 || caps.vert_res <= 0 || caps.log_pixels_y <= 0) return std::nullopt;
  return caps;
}

// --- PDF ------------------------------------------------------------------------------------

struct PdfFileTarget::Impl {
  // Set only from a successful Begin until End.
  std::unique_ptr<platform::PdfCanvas> canvas;
};

// Opens nothing yet. The font library is kept by reference and must outlive the target.
PdfFileTarget::PdfFileTarget(std::string path, const platform::FontLibrary& fonts, PrinterCaps caps)
    : path_(std::move(path)), fonts_(fonts), caps_(caps), impl_(std::make_unique<Impl>()) {}
PdfFileTarget::~PdfFileTarget() = default;

// Checks the music font before the canvas is created. The returned canvas stays owned by the
// target and is valid until End or destruction.
platform::Canvas* PdfFileTarget::Begin(std::string* error) {
  if (!fonts_.MusicFontAvailable()) {
    if (error) *error = "music font missing: " + fonts_.MusicFontError();
    return nullptr;
  }
  impl_->canvas = std::make_unique<platform::PdfCanvas>(path_, SheetOf(caps_), caps_.log_pixels_y, fonts_);
  if (!impl_->canvas->Started()) {
    if (error) *error = impl_->canvas->Error();
    // Dropped after its error text has been copied, so later page calls find no canvas and return
    // false.
    impl_->canvas.reset();
    return nullptr;
  }
  return impl_->canvas.get();
}

bool PdfFileTarget::BeginPage() { return impl_->canvas && impl_->canvas->BeginPage(); }
bool PdfFileTarget::EndPage() { return impl_->canvas && impl_->canvas->EndPage(); }

// The error is read before the canvas goes. The canvas is released on failure too, so a second End
// returns false with the "cannot write" text.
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

// Works like the PDF target, but passes the sheet in dots with its resolution instead of a size in
// inches. The class's page calls do nothing, so Begin and End alone bracket the single page.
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
  // Filled only when no set-up record was given and a default printer exists.
  std::unique_ptr<QPrinter> own_printer;
  // Points at own_printer or at the record's printer. Null selects the PDF route throughout the
  // class.
  QPrinter* printer = nullptr;
  PrinterCaps pdf_caps{};
  // Declared after own_printer and so destroyed before it, because the canvas is built on that
  // printer.
  std::unique_ptr<platform::PrinterCanvas> printer_canvas;
  // Created by Begin on the PDF route; once set, the page calls and End go to it.
  std::unique_ptr<PdfFileTarget> pdf;
};

DefaultPrinterTarget::DefaultPrinterTarget(const platform::FontLibrary& fonts,
                                           std::function<std::optional<std::string>()> choose_pdf,
                                           PrinterSetup* setup)
    : impl_(std::make_unique<Impl>(fonts, std::move(choose_pdf))) {
  // A record takes precedence over the default printer. Its printer is only borrowed, so the
  // record must outlive this target, while its PDF capabilities are copied here and don't follow
  // later changes.
  if (setup) {
    if (setup->HasPrinter()) impl_->printer = &setup->printer();
    else impl_->pdf_caps = setup->Caps();
    return;
  }
  if (!impl_->info.isNull()) {
    impl_->own_printer = std::make_unique<QPrinter>(impl_->info, QPrinter::HighResolution);
    impl_->printer = impl_->own_printer.get();
  }
}
DefaultPrinterTarget::~DefaultPrinterTarget() = default;

PrinterCaps DefaultPrinterTarget::Caps() const {
  return impl_->printer ? CapsOfPrinter(*impl_->printer) : impl_->pdf_caps;
}

bool DefaultPrinterTarget::OriginAtSheetCorner() const { return !impl_->printer; }

platform::Canvas* DefaultPrinterTarget::Begin(std::string* error) {
  if (!impl_->printer) {
    // An empty callback counts as no file chosen.
    const auto path = impl_->choose_pdf ? impl_->choose_pdf() : std::nullopt;
    if (!path) {
      if (error) *error = "no printer is installed and no PDF file was chosen";
      return nullptr;
    }
    impl_->pdf = std::make_unique<PdfFileTarget>(*path, impl_->fonts, impl_->pdf_caps);
    return impl_->pdf->Begin(error);
  }
  // Set before the canvas is made, since Qt refuses to change the name while the printer is
  // active.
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

// The printer canvas is released whatever Finish returned, so a second End reports failure.
bool DefaultPrinterTarget::End(std::string* error) {
  if (impl_->pdf) return impl_->pdf->End(error);
  const bool ok = impl_->printer_canvas && impl_->printer_canvas->Finish();
  impl_->printer_canvas.reset();
  if (!ok && error) *error = "the printer reported an error";
  return ok;
}

}  // namespace melodar::render::qt
