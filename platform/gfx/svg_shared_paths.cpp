/*
 * Shrinks an SVG by plain text search, without parsing XML. PathElements collects self-closing
 * paths as views into the input; ShareRepeatedPaths counts equal ones, numbers those that repeat,
 * then copies the text across once, inserting the definitions and swapping each occurrence for a
 * reference. The lookup tables hold views too, so the input buffer must stay alive and unchanged
 * for the whole call.
 */
#include "platform/gfx/svg_shared_paths.h"

#include <unordered_map>
#include <vector>


namespace melodar::platform {
namespace {

constexpr std::string_view kPathOpen = "<path ";
constexpr std::string_view kPathClose = "/>";

struct Element {
  size_t begin;
  size_t end;             // one past "/>"
  std::string_view attrs; // between "<path " and "/>"
};

// The elements QSvgGenerator writes for filled and stroked paths: attributes only, no id and
// no content.
std::vector<Element> PathElements(std::string_view svg) {
  std::vector<Element> out;
  for (size_t at = svg.find(kPathOpen); at != std::string_view::npos; at = svg.find(kPathOpen, at + 1)) {
    const size_t close = svg.find(kPathClose, at);
    const size_t next_tag = svg.find('<', at + 1);
    // A '<' before the next "/>" means that "/>" closes a later tag, so this path has content or
    // an end tag of its own and is left alone.
    if (close == std::string_view::npos || (next_tag != std::string_view::npos && next_tag < close)) continue;
    const std::string_view attrs = svg.substr(at + kPathOpen.size(), close - at - kPathOpen.size());
    if (attrs.find(" d=\"") == std::string_view::npos || attrs.find("id=") != std::string_view::npos) continue;
    out.push_back({at, close + kPathClose.size(), attrs});
  }
  return out;
}

}  // namespace

std::string ShareRepeatedPaths(std::string_view svg) {
  const std::vector<Element> elements = PathElements(svg);
  // Keys are the whole attribute text, byte for byte, so the same outline with another transform
  // counts as a different element.
  std::unordered_map<std::string_view, int> count;
  for (const Element& e : elements) ++count[e.attrs];
  std::unordered_map<std::string_view, int> id;
  std::string defs;
  // Numbers follow first appearance: for outlines A B A C B, A becomes p0, B becomes p1 and C
  // stays inline.
  for (const Element& e : elements) {
    if (count[e.attrs] < 2 || id.count(e.attrs)) continue;
    const int n = static_cast<int>(id.size());
    id.emplace(e.attrs, n);
    defs += "<path id=\"p" + std::to_string(n) + "\" ";
    defs += e.attrs;
    defs += "/>\n";
  }
  if (id.empty()) return std::string(svg);

  std::string out;
  out.reserve(svg.size());
  size_t from = 0;
  // The definitions go into the generator's (empty) <defs>, or a new one before the drawing.
  size_t defs_at = svg.find("<defs>");
  std::string_view defs_open = "";
  if (defs_at != std::string_view::npos) {
    defs_at += std::string_view("<defs>").size();
  } else {
    defs_at = svg.find("<g");
    defs_open = "<defs>\n";
  }
  // Copies input up to `to`. The call whose range reaches defs_at splits there to insert the
  // definitions, then sets npos so that it happens once.
  auto copy_to = [&](size_t to) {
    if (defs_at != std::string_view::npos && defs_at >= from && defs_at <= to) {
      out.append(svg.substr(from, defs_at - from));
      out += defs_open;
      if (defs_open.empty()) out += "\n";
      out += defs;
      if (!defs_open.empty()) out += "</defs>\n";
      from = defs_at;
      defs_at = std::string_view::npos;
    }
    out.append(svg.substr(from, to - from));
    from = to;
  };
  for (const Element& e : elements) {
    auto it = id.find(e.attrs);
    if (it == id.end()) continue;
    copy_to(e.begin);
    out += "<use xlink:href=\"#p" + std::to_string(it->second) + "\"/>";
    from = e.end;
  }
  copy_to(svg.size());
  return out;
}

}  // namespace melodar::platform
