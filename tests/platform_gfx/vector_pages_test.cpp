// The vector back-ends against the raster one: a small page of staff lines, music symbols and
// text drawn through the PDF and SVG canvases, rasterised by independent readers (pdftoppm,
// rsvg-convert), must cover the same pixels as the image canvas within a pixel. The PDF keeps
// the music symbols as text of an embedded subset font; the SVG defines each outline once.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QRegularExpression>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/pdf_font_names.h"
#include "platform/gfx/svg_shared_paths.h"

namespace melodar::platform {
namespace {

constexpr Rgb kBlack{0, 0, 0};

std::string OutPath(const std::string& name) {
  const std::string dir = std::string(MELODAR_BINARY_DIR) + "/test-output/platform_gfx";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::string Shell(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Noteheads, sharps and clefs repeat; one symbol is turned; text in a Japanese face and a
// music face string go through DrawText.
struct SamplePage {
  static constexpr int kNoteheads = 12, kSharps = 5, kClefs = 2;
  void Draw(Canvas& c, int32_t em) const {
    const int32_t space = em / 4;
    for (int staff = 0; staff < kClefs; ++staff) {
      const int32_t top = 60 + staff * 9 * space;
      for (int line = 0; line < 5; ++line) c.FillRect({20, top + line * space, 520, 2}, kBlack);
      c.SetTextColour(kBlack);
      c.DrawMusicGlyphs({30, top + 3 * space}, u"\uE050", em);
      for (int i = 0; i < kNoteheads / kClefs; ++i) {
        const int32_t x = 120 + i * 60;
        c.DrawMusicGlyphs({x, top + (i % 5) * space}, u"\uE0A4", em);
        c.DrawLine({x + em * 295 / 1000, top + (i % 5) * space}, {x + em * 295 / 1000, top + (i % 5) * space - 3 * space});
      }
    }
    for (int i = 0; i < kSharps; ++i) c.DrawMusicGlyphs({100 + i * 60, 60 + 2 * space}, u"\uE262", em);
    c.DrawMusicGlyphs({470, 60 + 20 * space}, u"\uE4E5", em, 1);
    c.SetFont({"ＭＳ Ｐ明朝", 28});
    c.DrawTextUtf8(40, 10, "楽譜 Score 1");
    const Point tie[] = {{120, 60 + 7 * space}, {150, 60 + 8 * space}, {180, 60 + 7 * space}};
    c.DrawPolyline(tie);
  }
};

QImage RasterOf(int32_t width, int32_t height, int32_t em, const FontLibrary& fonts) {
  ImageCanvas canvas(width, height, fonts);
  SamplePage().Draw(canvas, em);
  return canvas.image();
}

bool Ink(const QImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return false;
  return qGray(image.pixel(x, y)) < 128;
}

struct InkMatch {
  int ink = 0;        // ink pixels of the reference
  int unmatched = 0;  // ink of either image with no ink of the other within one pixel
};

InkMatch CompareInk(const QImage& reference, const QImage& other) {
  InkMatch m;
  auto near = [](const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (Ink(image, x + dx, y + dy)) return true;
    return false;
  };
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const bool a = Ink(reference, x, y), b = Ink(other, x, y);
      m.ink += a ? 1 : 0;
      if ((a && !near(other, x, y)) || (b && !near(reference, x, y))) ++m.unmatched;
    }
  }
  return m;
}

// Objects whose cross-reference entry does not point at their "N 0 obj"; -1 when the table
// cannot be found.
int MisplacedObjects(std::string_view pdf) {
  const size_t sx = pdf.rfind("startxref");
  if (sx == std::string_view::npos) return -1;
  const size_t xref = std::strtoull(std::string(pdf.substr(sx + 9, 24)).c_str(), nullptr, 10);
  if (pdf.substr(xref, 5) != "xref\n") return -1;
  unsigned first = 0, count = 0;
  int used = 0;
  if (std::sscanf(std::string(pdf.substr(xref + 5, 32)).c_str(), "%u %u\n%n", &first, &count, &used) != 2) return -1;
  int bad = 0;
  for (unsigned n = 0; n < count; ++n) {
    const std::string_view e = pdf.substr(xref + 5 + static_cast<size_t>(used) + n * 20, 20);
    if (e.size() < 18 || e[17] != 'n') continue;
    const size_t at = std::strtoull(std::string(e.substr(0, 10)).c_str(), nullptr, 10);
    if (pdf.substr(at, std::to_string(first + n).size() + 6) != std::to_string(first + n) + " 0 obj") ++bad;
  }
  return bad;
}

class VectorPagesTest : public ::testing::Test {
 protected:
  FontLibrary fonts_{MELODAR_BRAVURA_OTF};
};

TEST_F(VectorPagesTest, PdfPageLooksLikeTheRasterPageAndKeepsSymbolsAsSubsetText) {
  ASSERT_TRUE(fonts_.MusicFontAvailable());
  const std::string pdf = OutPath("vector_sample.pdf");
  const QPageSize page(QSizeF(100, 80), QPageSize::Millimeter);
  const int32_t em = 80;
  DeviceCaps caps;
  {
    PdfCanvas canvas(pdf, page, 150, fonts_);
    caps = canvas.Caps();
    ASSERT_TRUE(canvas.BeginPage());
    SamplePage().Draw(canvas, em);
    ASSERT_TRUE(canvas.EndPage());
    ASSERT_TRUE(canvas.Finish());
  }
  const std::string png = OutPath("vector_sample_pdf");
  Shell("pdftoppm -r 150 -aa no -aaVector no -png -singlefile '" + pdf + "' '" + png + "'");
  const QImage read(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(read.isNull()) << "pdftoppm did not read the file";
  EXPECT_NEAR(read.width(), caps.width, 1);
  EXPECT_NEAR(read.height(), caps.height, 1);
  const InkMatch m = CompareInk(RasterOf(caps.width, caps.height, em, fonts_), read);
  EXPECT_GT(m.ink, 5000);
  EXPECT_LT(m.unmatched, m.ink / 50) << "ink " << m.ink;

  // The symbols are text: pdftotext reads their code points back.
  const std::string text = Shell("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("\uE0A4"), std::string::npos) << text;
  EXPECT_NE(text.find("\uE262"), std::string::npos);
  EXPECT_NE(text.find("Score"), std::string::npos);
  const std::string fonts = Shell("pdffonts '" + pdf + "'");
  // Embedded, and named as subsets.
  EXPECT_TRUE(QString::fromStdString(fonts).contains(
      QRegularExpression("[A-Z]{6}\\+Bravura\\s+CID TrueType\\s+\\S+\\s+yes\\s+yes")))
      << fonts;
  EXPECT_TRUE(QString::fromStdString(fonts).contains(
      QRegularExpression("[A-Z]{6}\\+IPAPMincho\\s+CID TrueType\\s+\\S+\\s+yes\\s+yes")))
      << fonts;
  // Every embedded font program is a subset: far smaller than the music font file alone.
  const QByteArray bytes = ReadAll(pdf);
  const auto file_size = static_cast<qint64>(std::filesystem::file_size(MELODAR_BRAVURA_OTF));
  int programs = 0;
  for (auto it = QRegularExpression("/Length1 (\\d+)").globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
    ++programs;
    EXPECT_LT(it.next().captured(1).toLongLong(), file_size / 10);
  }
  EXPECT_EQ(programs, 2);
  EXPECT_EQ(MisplacedObjects(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), 0);
}

TEST_F(VectorPagesTest, SvgPageLooksLikeTheRasterPageAndDefinesEachOutlineOnce) {
  ASSERT_TRUE(fonts_.MusicFontAvailable());
  const std::string svg = OutPath("vector_sample.svg");
  const int32_t width = 600, height = 560, em = 80;
  {
    SvgCanvas canvas(svg, width, height, 96, fonts_);
    SamplePage().Draw(canvas, em);
    ASSERT_TRUE(canvas.Finish());
  }
  const std::string png = OutPath("vector_sample_svg.png");
  Shell("rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -b white '" + svg +
      "' -o '" + png + "'");
  const QImage read(QString::fromStdString(png));
  ASSERT_FALSE(read.isNull()) << "rsvg-convert did not read the file";
  const InkMatch m = CompareInk(RasterOf(width, height, em, fonts_), read);
  EXPECT_GT(m.ink, 5000);
  EXPECT_LT(m.unmatched, m.ink / 50) << "ink " << m.ink;

  const QString text = QString::fromUtf8(ReadAll(svg));
  // Noteheads, sharps and clefs: three outlines defined, every occurrence a reference.
  EXPECT_EQ(text.count(QRegularExpression("<path id=\"p\\d+\"")), 3);
  EXPECT_EQ(text.count("<use xlink:href=\"#p"), SamplePage::kNoteheads + SamplePage::kSharps + SamplePage::kClefs);
  EXPECT_LT(text.indexOf("<path id="), text.indexOf("</defs>"));
}

TEST(ShareRepeatedPaths, DefinesRepeatedPathsOnceAndLeavesTheRestAlone) {
  const std::string a = R"(<path vector-effect="none" fill-rule="evenodd" d="M0,0 L1,1"/>)";
  const std::string b = R"(<path vector-effect="none" fill-rule="evenodd" d="M2,2 L3,3"/>)";
  const std::string named = R"(<path id="x" d="M0,0 L1,1"/>)";
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string head = "<svg><defs>\n</defs>\n";
  const Case cases[] = {
      {head + "<g>" + a + "</g><g>" + b + "</g></svg>", head + "<g>" + a + "</g><g>" + b + "</g></svg>"},
      {head + "<g>" + a + "</g><g>" + b + "</g><g>" + a + "</g></svg>",
       "<svg><defs>\n<path id=\"p0\" vector-effect=\"none\" fill-rule=\"evenodd\" d=\"M0,0 L1,1\"/>\n\n</defs>\n"
       "<g><use xlink:href=\"#p0\"/></g><g>" + b + "</g><g><use xlink:href=\"#p0\"/></g></svg>"},
      // No <defs> yet: one is made before the drawing.
      {"<svg><g>" + b + b + "</g></svg>",
       "<svg><defs>\n<path id=\"p0\" vector-effect=\"none\" fill-rule=\"evenodd\" d=\"M2,2 L3,3\"/>\n</defs>\n"
       "<g><use xlink:href=\"#p0\"/><use xlink:href=\"#p0\"/></g></svg>"},
      // Elements that carry an id are referenced by others already: never touched.
      {head + named + named + "</svg>", head + named + named + "</svg>"},
      // A cut-off element is left as it is.
      {head + a + "<path d=\"M0,0", head + a + "<path d=\"M0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShareRepeatedPaths(c.in), c.out) << c.in;
}

// A small file laid out as Qt writes it: a descriptor with a tagged name, a font dictionary
// whose base font is not, and the table of offsets after them.
std::string QtLikePdf(std::string_view descriptor_name, std::string_view base_font) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  const std::string objects[] = {
      "<<\n/Type /FontDescriptor\n/FontName /" + std::string(descriptor_name) + "\n>>",
      "<<\n/Length 9\n>>\nstream\n/BaseFont \nendstream",
      "<<\n/Type /Font\n/BaseFont /" + std::string(base_font) + "\n/FontDescriptor 1 0 R\n>>",
  };
  for (size_t i = 0; i < std::size(objects); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t o : offsets) std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o), pdf += entry;
  pdf += "trailer\n<<\n/Size 4\n>>\nstartxref\n" + std::to_string(xref) + " \n%%EOF\n";
  return pdf;
}

TEST(TagSubsetBaseFonts, BaseFontTakesTheDescriptorsTagAndTheOffsetsFollow) {
  const std::string pdf = QtLikePdf("QHGAAA+Bravura", "Bravura");
  ASSERT_EQ(MisplacedObjects(pdf), 0);
  const auto tagged = TagSubsetBaseFonts(pdf);
  ASSERT_TRUE(tagged.has_value());
  EXPECT_NE(tagged->find("/BaseFont /QHGAAA+Bravura\n"), std::string::npos);
  EXPECT_NE(tagged->find("stream\n/BaseFont \nendstream"), std::string::npos);  // stream data untouched
  EXPECT_EQ(MisplacedObjects(*tagged), 0);

  struct Case {
    const char* name;
    std::string in;
  };
  const Case unchanged[] = {
      {"descriptor without a tag", QtLikePdf("Bravura", "Bravura")},
      {"base font already tagged", QtLikePdf("QHGAAA+Bravura", "QHGAAA+Bravura")},
      {"another family", QtLikePdf("QHGAAA+Bravura", "Bravura2")},
  };
  for (const Case& c : unchanged) EXPECT_EQ(TagSubsetBaseFonts(c.in), c.in) << c.name;
  // A table it does not know is left alone rather than guessed at.
  std::string broken = pdf;
  broken.replace(broken.rfind("startxref\n") + 10, 3, "999");
  EXPECT_FALSE(TagSubsetBaseFonts(broken).has_value());
  EXPECT_FALSE(TagSubsetBaseFonts(pdf.substr(0, pdf.rfind("xref"))).has_value());  // cut off before its table
}

}  // namespace
}  // namespace melodar::platform
