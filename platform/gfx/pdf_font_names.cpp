/*
 * Copies the PDF, inserting each subset's seven-character tag in front of the matching /BaseFont
 * names. Tags are gathered from the /FontName entries first, then the places to insert are
 * collected in ascending file order. Since every insertion pushes later bytes along, the copy is
 * then rebuilt with the cross-reference offsets and the startxref value raised to match.
 */
#include "platform/gfx/pdf_font_names.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>


namespace melodar::platform {
namespace {

bool IsDelimiter(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '[' || c == ']' || c == '<' ||
         c == '>' || c == '(' || c == ')';
}

// The name token starting at `at` (just after the '/').
std::string_view NameAt(std::string_view pdf, size_t at) {
  size_t end = at;
  while (end < pdf.size() && !IsDelimiter(pdf[end])) ++end;
  return pdf.substr(at, end - at);
}

// Six capitals, a plus and at least one character of name, as in "QHGAAA+IPAPMincho".
bool IsSubsetTag(std::string_view name) {
  if (name.size() < 8 || name[6] != '+') return false;
  for (size_t i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

// Places of `key` outside stream data.
std::vector<size_t> KeysOutsideStreams(std::string_view pdf, std::string_view key) {
  std::vector<size_t> out;
  size_t at = 0;
  while (at < pdf.size()) {
    const size_t stream = pdf.find("stream\n", at);
    const size_t stop = stream == std::string_view::npos ? pdf.size() : stream;
    for (size_t k = pdf.find(key, at); k != std::string_view::npos && k < stop; k = pdf.find(key, k + 1))
      out.push_back(k);
    if (stream == std::string_view::npos) break;
    // Stream data is skipped because its bytes may match the key by chance. The scan resumes after
    // the nine letters of "endstream", whose tail would otherwise be taken for the start of
    // another stream.
    const size_t end = pdf.find("endstream", stream);
    if (end == std::string_view::npos) break;
    at = end + 9;
  }
  return out;
}

}  // namespace

std::optional<std::string> TagSubsetBaseFonts(std::string_view pdf) {
  constexpr std::string_view kFontName = "/FontName /";
  constexpr std::string_view kBaseFont = "/BaseFont /";
  std::map<std::string, std::string, std::less<>> tagged;  // base name -> tagged name
  for (size_t k : KeysOutsideStreams(pdf, kFontName)) {
    const std::string_view name = NameAt(pdf, k + kFontName.size());
    // "QHGAAA+IPAPMincho" is stored under "IPAPMincho". A /BaseFont that already has its tag
    // therefore finds no entry below and is not tagged twice.
    if (IsSubsetTag(name)) tagged.emplace(std::string(name.substr(7)), std::string(name));
  }
  struct Insertion {
    size_t at;
    std::string_view text;
  };
  std::vector<Insertion> insertions;
  for (size_t k : KeysOutsideStreams(pdf, kBaseFont)) {
    const size_t at = k + kBaseFont.size();
    const auto it = tagged.find(NameAt(pdf, at));
    // The view points into the map's string, so `tagged` must stay unchanged until the output is
    // built.
    if (it != tagged.end()) insertions.push_back({at, std::string_view(it->second).substr(0, 7)});
  }
  // Decided before the layout checks, so a file with nothing to tag comes back whatever its table
  // looks like.
  if (insertions.empty()) return std::string(pdf);

  // One classic table, as Qt writes it: "xref\n0 N\n" and N entries of 20 bytes.
  const size_t startxref = pdf.rfind("startxref");
  if (startxref == std::string_view::npos) return std::nullopt;
  const size_t xref = static_cast<size_t>(std::strtoull(std::string(pdf.substr(startxref + 9, 24)).c_str(), nullptr, 10));
  if (xref >= pdf.size() || pdf.substr(xref, 5) != "xref\n") return std::nullopt;
  unsigned first = 0, count = 0;
  int used = 0;
  if (std::sscanf(std::string(pdf.substr(xref + 5, 32)).c_str(), "%u %u\n%n", &first, &count, &used) != 2 || first != 0)
    return std::nullopt;
  const size_t entries = xref + 5 + static_cast<size_t>(used);
  // Insertions ascend, so checking the last proves that all lie before the table, which can then
  // be rewritten in place.
  if (entries + size_t{count} * 20 > startxref || insertions.back().at > xref) return std::nullopt;

  auto moved = [&](size_t offset) {
    size_t shift = 0;
    for (const Insertion& i : insertions)
      if (i.at <= offset) shift += i.text.size();
    return offset + shift;
  };
  std::string out;
  out.reserve(pdf.size() + insertions.size() * 7);
  size_t from = 0;
  for (const Insertion& i : insertions) {
    out.append(pdf.substr(from, i.at - from));
    out.append(i.text);
    from = i.at;
  }
  out.append(pdf.substr(from, entries - from));
  for (unsigned n = 0; n < count; ++n) {
    const std::string_view entry = pdf.substr(entries + size_t{n} * 20, 20);
    // Byte 17 of an entry is its type; free entries hold no file offset and are copied as they
    // are.
    if (entry.size() != 20 || entry[17] != 'n') {
      out.append(entry);
      continue;
    }
    char line[32];
    // Ten padded digits keep the entry at 20 bytes: with two tags inserted before it, 0000001200
    // becomes 0000001214.
    std::snprintf(line, sizeof line, "%010zu", moved(std::strtoull(std::string(entry.substr(0, 10)).c_str(), nullptr, 10)));
    out.append(line);
    out.append(entry.substr(10));
  }
  const size_t after = entries + size_t{count} * 20;
  out.append(pdf.substr(after, startxref - after));
  out += "startxref\n" + std::to_string(moved(xref)) + "\n%%EOF\n";
  return out;
}


}  // namespace melodar::platform
