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
#include <string>

#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/pdf_font_names.h"
#include "platform/gfx/svg_shared_paths.h"
#include "tests/support/command_output.h"

namespace melodar::platform {
namespace {

constexpr Rgb kBlack{0, 0, 0};

std::string OutPath(const std::string& name) {
  const std::string dir = std::string(MELODAR_BINARY_DIR) + "/test-output/platform_gfx";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::string Shell(const std::string& command) { return testing::CommandOutput(command + " 2>/dev/null"); }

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

// The decompressed content streams of a PDF as Qt lays it out: every Flate stream whose
// text sets the page's transform.
std::vector<std::string> PageContents(const QByteArray& pdf) {
  std::vector<std::string> pages;
  const QByteArray key = "/Filter /FlateDecode\n>>\nstream\n";
  for (qsizetype at = pdf.indexOf(key); at >= 0; at = pdf.indexOf(key, at + 1)) {
    const qsizetype begin = at + key.size();
    const qsizetype end = pdf.indexOf("endstream", begin);
    if (end < 0) break;
    // qUncompress wants the size it makes first; it grows its buffer past a low guess.
    QByteArray packed(4, '\0');
    const quint32 guess = static_cast<quint32>((end - begin) * 8 + 1024);
    for (int i = 0; i < 4; ++i) packed[i] = static_cast<char>(guess >> (24 - 8 * i));
    packed += pdf.mid(begin, end - begin);
    const QByteArray text = qUncompress(packed);
    if (text.contains(" cm\n")) pages.push_back(text.toStdString());
  }
  return pages;
}

// How often `op` stands as an operator: a whole word between white space.
int Operators(const std::string& content, const std::string& op) {
  const QRegularExpression re("(?<!\\S)" + QRegularExpression::escape(QString::fromStdString(op)) + "(?!\\S)");
  int n = 0;
  for (auto it = re.globalMatch(QString::fromStdString(content)); it.hasNext(); it.next()) ++n;
  return n;
}

// A page drawn both ways: the PDF canvas at `dpi` (rasterised by pdftoppm) and the image canvas.
struct DrawnBothWays {
  QImage raster, pdf;
  std::string content;
};

DrawnBothWays DrawBothWays(const std::string& name, const FontLibrary& fonts, const std::function<void(Canvas&)>& draw) {
  const std::string pdf = OutPath(name + ".pdf");
  const QPageSize page(QSizeF(60, 40), QPageSize::Millimeter);
  DeviceCaps caps;
  {
    PdfCanvas canvas(pdf, page, 150, fonts);
    caps = canvas.Caps();
    EXPECT_TRUE(canvas.BeginPage());
    draw(canvas);
    EXPECT_TRUE(canvas.EndPage());
    EXPECT_TRUE(canvas.Finish());
  }
  DrawnBothWays out;
  ImageCanvas image(caps.width, caps.height, fonts);
  draw(image);
  out.raster = image.image();
  const std::string png = OutPath(name + "_pdf");
  Shell("pdftoppm -r 150 -aa no -aaVector no -png -singlefile '" + pdf + "' '" + png + "'");
  out.pdf = QImage(QString::fromStdString(png + ".png"));
  const auto contents = PageContents(ReadAll(pdf));
  EXPECT_EQ(contents.size(), 1u);
  if (!contents.empty()) out.content = contents.front();
  return out;
}

// What the renderer sends for every stem, bar line, staff line, ledger line and beam: the
// polygon of its box, then the same points as an outline.
void RendererBox(Canvas& c, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const Point pts[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  c.DrawPolygon(pts);
  c.DrawPolyline(pts);
}

TEST_F(VectorPagesTest, PdfWritesEachBarAsOneRectangleWithoutAStroke) {
  ASSERT_TRUE(fonts_.MusicFontAvailable());
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
    int rectangles;
  };
  const Case cases[] = {
      {"stem", [](Canvas& c) { RendererBox(c, 100, 40, 100, 160); }, 1},
      {"bar_line", [](Canvas& c) { RendererBox(c, 200, 40, 204, 160); }, 1},
      {"staff_lines", [](Canvas& c) { for (int i = 0; i < 5; ++i) RendererBox(c, 20, 40 + 12 * i, 300, 41 + 12 * i); }, 5},
      {"ledger_line_drawn_as_a_line", [](Canvas& c) { c.DrawLine({90, 180}, {120, 180}); }, 1},
      // A white box with a black outline: the outline, then the white inside.
      {"hollow_looking_box", [](Canvas& c) {
         c.SetBrush({{255, 255, 255}});
         RendererBox(c, 50, 50, 90, 90);
       }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawnBothWays d = DrawBothWays(std::string("bars_") + c.name, fonts_, [&](Canvas& canvas) {
      canvas.SetPen(Pen{kBlack, 1, true});
      canvas.SetBrush(Brush{kBlack});
      c.draw(canvas);
    });
    EXPECT_EQ(Operators(d.content, "re"), c.rectangles) << d.content;
    EXPECT_EQ(Operators(d.content, "f"), c.rectangles) << d.content;
    for (const char* stroke : {"S", "B", "B*", "m"}) EXPECT_EQ(Operators(d.content, stroke), 0) << stroke << "\n" << d.content;
    ASSERT_FALSE(d.pdf.isNull());
    const InkMatch m = CompareInk(d.raster, d.pdf);
    EXPECT_GT(m.ink, 0);
    EXPECT_EQ(m.unmatched, 0);
  }
}

TEST_F(VectorPagesTest, PdfWritesASlantedBeamOnceAndTheStateOnlyWhenItChanges) {
  ASSERT_TRUE(fonts_.MusicFontAvailable());
  const DrawnBothWays d = DrawBothWays("beam", fonts_, [](Canvas& c) {
    c.SetPen(Pen{kBlack, 1, true});
    c.SetBrush(Brush{kBlack});
    for (int i = 0; i < 8; ++i) RendererBox(c, 20 + 30 * i, 40, 20 + 30 * i, 150);
    const Point beam[] = {{20, 150}, {230, 120}, {230, 128}, {20, 158}};
    c.DrawPolygon(beam);
    c.DrawPolyline(beam);
  });
  EXPECT_EQ(Operators(d.content, "re"), 8);
  EXPECT_EQ(Operators(d.content, "B*"), 1) << d.content;  // filled and outlined once
  EXPECT_EQ(Operators(d.content, "S"), 0) << d.content;
  // Black is set for the fills once and for the beam's pen and fill once more.
  EXPECT_LE(Operators(d.content, "scn"), 2) << d.content;
  const InkMatch m = CompareInk(d.raster, d.pdf);
  EXPECT_LT(m.unmatched, m.ink / 50) << "ink " << m.ink;
}

TEST_F(VectorPagesTest, PdfWritesTheSymbolsOfOneColourAsOneTextObjectInTheirPlaceInTheDrawing) {
  ASSERT_TRUE(fonts_.MusicFontAvailable());
  const int32_t em = 40;
  const Rgb red{200, 0, 0}, white{255, 255, 255};
  const DrawnBothWays d = DrawBothWays("symbols", fonts_, [&](Canvas& c) {
    c.SetPen(Pen{kBlack, 1, true});
    c.SetBrush(Brush{kBlack});
    c.SetTextColour(kBlack);
    for (int i = 0; i < 6; ++i) {
      c.DrawMusicGlyphs({20 + 40 * i, 100}, u"\uE0A4", em);
      RendererBox(c, 31 + 40 * i, 60, 31 + 40 * i, 98);  // black stems between them keep the run
    }
    c.DrawMusicGlyphs({20, 160}, u"\uE050", em);
    c.DrawMusicGlyphs({60, 160}, u"\uE062", em * 2);  // another size: a text object of its own
    c.SetFont({"ＭＳ Ｐ明朝", 20});
    c.DrawTextUtf8(150, 130, "Allegro");  // words of one face and colour join in one object too
    RendererBox(c, 200, 150, 204, 190);
    c.DrawTextUtf8(230, 130, "mf");
    // A white box over the second notehead hides it: the symbols before it are written first.
    c.FillRect({58, 85, 20, 20}, white);
    c.SetTextColour(red);
    c.DrawMusicGlyphs({280, 100}, u"\uE262", em);
    c.SetTextColour(kBlack);
    c.DrawMusicGlyphs({300, 100}, u"\uE262", em);
  });
  // Black (two sizes of symbols and the words) before the white box, red, then black again.
  EXPECT_EQ(Operators(d.content, "BT"), 5) << d.content;
  EXPECT_EQ(Operators(d.content, "Tf"), 5);
  EXPECT_EQ(Operators(d.content, "Tj"), 10 + 9);
  EXPECT_EQ(Operators(d.content, "S"), 0);
  ASSERT_FALSE(d.pdf.isNull());
  const InkMatch m = CompareInk(d.raster, d.pdf);
  EXPECT_GT(m.ink, 500);
  EXPECT_LT(m.unmatched, m.ink / 50) << "ink " << m.ink;
  EXPECT_NE(Shell("pdftotext '" + OutPath("symbols.pdf") + "' -").find("Allegro"), std::string::npos);
  // The hidden notehead stays hidden.
  int ink_under_box = 0;
  for (int y = 87; y < 103; ++y)
    for (int x = 60; x < 76; ++x) ink_under_box += Ink(d.pdf, x, y) ? 1 : 0;
  EXPECT_EQ(ink_under_box, 0);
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
