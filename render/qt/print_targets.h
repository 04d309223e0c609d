// Print targets over Qt: the default printer (or a PDF file the user names when the machine
// has no printer), PDF files and single SVG pages.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/fonts/font_library.h"
#include "render/page_view.h"

class QPrinter;
class QWidget;

namespace melodar::render::qt {

// The default printer's capabilities, or nothing when the machine has no printer.
std::optional<PrinterCaps> LoadDefaultPrinterCaps();

// The program's printer record: the default printer, or a PDF target with the A4 sheet of the
// page view's defaults when the machine has none. The page set-up dialog edits its paper size
// and orientation; printing uses it.
class PrinterSetup {
 public:
  PrinterSetup();
  ~PrinterSetup();
  bool HasPrinter() const { return has_printer_; }
  // The seven capabilities of the record as it stands.
  PrinterCaps Caps() const;
  QPrinter& printer() { return *printer_; }
  // The page set-up dialog over `parent`; true when confirmed (the record then holds the choice).
  bool RunPageSetupDialog(QWidget* parent);

 private:
  std::unique_ptr<QPrinter> printer_;
  bool has_printer_ = false;
};

// A PDF file whose sheet and printable area are those of `caps` (by default the A4 sheet the
// page view assumes without a printer), so its pages are the page view's pages.
class PdfFileTarget final : public PrintTarget {
 public:
  PdfFileTarget(std::string path, const platform::FontLibrary& fonts, PrinterCaps caps = {});
  ~PdfFileTarget() override;
  PrinterCaps Caps() const override { return caps_; }
  bool OriginAtSheetCorner() const override { return true; }
  platform::Canvas* Begin(std::string* error) override;
  bool BeginPage() override;
  bool EndPage() override;
  bool End(std::string* error) override;

 private:
  struct Impl;
  std::string path_;
  const platform::FontLibrary& fonts_;
  PrinterCaps caps_;
  std::unique_ptr<Impl> impl_;
};

// One page as an SVG file (the vector page copy), music glyphs as outlines.
class SvgPageTarget final : public PrintTarget {
 public:
  SvgPageTarget(std::string path, const platform::FontLibrary& fonts, PrinterCaps caps = {});
  ~SvgPageTarget() override;
  PrinterCaps Caps() const override { return caps_; }
  bool OriginAtSheetCorner() const override { return true; }
  bool SinglePage() const override { return true; }
  platform::Canvas* Begin(std::string* error) override;
  bool BeginPage() override { return true; }
  bool EndPage() override { return true; }
  bool End(std::string* error) override;

 private:
  struct Impl;
  std::string path_;
  const platform::FontLibrary& fonts_;
  PrinterCaps caps_;
  std::unique_ptr<Impl> impl_;
};

// The default printer. Without one, `choose_pdf` is asked for a PDF file to print into
// instead; when it gives none, the job fails with a reason. With a set-up record, its printer
// and paper are used.
class DefaultPrinterTarget final : public PrintTarget {
 public:
  DefaultPrinterTarget(const platform::FontLibrary& fonts, std::function<std::optional<std::string>()> choose_pdf,
                       PrinterSetup* setup = nullptr);
  ~DefaultPrinterTarget() override;
  PrinterCaps Caps() const override;
  bool OriginAtSheetCorner() const override;
  platform::Canvas* Begin(std::string* error) override;
  bool BeginPage() override;
  bool EndPage() override;
  bool End(std::string* error) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace melodar::render::qt
