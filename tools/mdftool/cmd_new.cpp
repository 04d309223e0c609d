// mdftool new: a blank score from the library's new-score builder.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/format.h"
#include "core/doc/validate.h"
#include "tools/mdftool/command.h"
#include "vexil/new_score.h"

namespace mdftool {
namespace {

// Accepts a decimal number only if it fills the whole string: "3x" stops strtol at the x, so *end
// is not the terminator. A number too big for long comes back as LONG_MAX or LONG_MIN, which the
// range test refuses for the narrow ranges used here.
std::optional<long> Number(const std::string& s, long lo, long hi) {
  // Needed because strtol gives 0 for an empty string and leaves end on the terminator, which
  // would pass as a valid 0 wherever the range includes it.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end != '\0' || v < lo || v > hi) return std::nullopt;
  return v;
}

// The instrument types of the channels in order; channels not named are unused.
bool ParseTypes(const std::string& list, std::array<uint8_t, 16>& types) {
  types.fill(255);
  size_t channel = 0, at = 0;
  // The test is <= so that an empty item at the end is still looked at: "0,6," leaves at equal to
  // the size, the last item is empty, and Number refuses it. For "0,6,7" at goes 0, 2, 4, then 6,
  // which ends the loop.
  while (at <= list.size()) {
    // With no comma left, find gives npos; the minimum turns that into the end of the list, so the
    // last item is cut like the others.
    const size_t comma = std::min(list.find(',', at), list.size());
    auto v = Number(list.substr(at, comma - at), 0, 255);
    // The channel test comes before the store below, so a seventeenth number is refused instead of
    // being written past the array.
    if (!v || channel >= types.size()) return false;
    types[channel++] = static_cast<uint8_t>(*v);
    at = comma + 1;
  }
  return true;
}

int RunNew(const Args& args) {
  std::string problem;
  const auto parsed = ParseArgs(
      args, {.with_value = {"-o", "--time", "--key", "--tempo", "--measures", "--title", "--types"},
             .flags = {},
             .positional = 0,
             .required = {"-o"}},
      &problem);
  if (!parsed) return UsageError("new", problem);
  vexil::ScoreOverrides o;
  if (auto t = parsed->Get("--time")) {
    // Without a slash both halves stay empty and fall into the same refusal as a number out of
    // range.
    const size_t slash = t->find('/');
    // Both numbers are data bytes of the time-signature event.
    auto n = slash == std::string::npos ? std::nullopt : Number(t->substr(0, slash), 1, 127);
    auto d = slash == std::string::npos ? std::nullopt : Number(t->substr(slash + 1), 1, 127);
    if (!n || !d) return UsageError("new", "--time wants N/D with both from 1 to 127, as 3/4");
    o.time = true;
    o.time_value = {static_cast<uint8_t>(*n), static_cast<uint8_t>(*d)};
  }
  if (auto k = parsed->Get("--key")) {
    auto v = Number(*k, -7, 7);
    if (!v) return UsageError("new", "--key wants a count of sharps 0-7 or of flats -1..-7");
    o.key = true;
    // The first byte is the kind, 2 for flats and 1 otherwise; the second is the count without its
    // sign. So -3 becomes {2, 3}, 4 becomes {1, 4}, and 0 becomes {1, 0}.
    o.key_value = {static_cast<uint8_t>(*v < 0 ? 2 : 1), static_cast<uint8_t>(*v < 0 ? -*v : *v)};
  }
  if (auto t = parsed->Get("--tempo")) {
    auto v = Number(*t, 1, 255);
    if (!v) return UsageError("new", "--tempo wants beats per minute 1-255");
    o.tempo = true;
    o.tempo_value = {31, static_cast<uint8_t>(*v)};  // quarter-note beats
  }
  if (auto m = parsed->Get("--measures")) {
    auto v = Number(*m, 0, 65535);
    if (!v) return UsageError("new", "--measures wants 0-65535");
    o.measures = true;
    o.measure_count = static_cast<uint16_t>(*v);
  }
  if (auto t = parsed->Get("--title")) {
    // The title is stored as given: Shift-JIS bytes, as a document holds them.
    if (t->size() > o.title_value.size())
      return UsageError("new", "--title holds at most " + std::to_string(o.title_value.size()) + " bytes");
    o.title = true;
    std::memcpy(o.title_value.data(), t->data(), std::min(t->size(), o.title_value.size()));
  }
  if (auto t = parsed->Get("--types")) {
    if (!ParseTypes(*t, o.instrument_types)) return UsageError("new", "--types wants up to 16 numbers 0-255, as 0,6,7");
    o.instruments = true;
  }

  // The builder gets a full image plus kSpareBytes to work in. Its result is the real length, to
  // which the buffer is cut below, or a negative number when it refuses.
  std::vector<uint8_t> out(melodar::doc::kImageSize + vexil::kSpareBytes);
  const int32_t size = vexil::BuildNewScoreDocument(out, o);
  if (size < 0) return Refuse("the library refused these settings (result " + std::to_string(size) + ")");
  out.resize(static_cast<size_t>(size));
  // Checked before anything is written, so an unsound result leaves no output file behind.
  if (auto v = melodar::doc::ValidateDocument(out); !v.ok) return Refuse("built document is not sound: " + v.reason);
  return WriteOutput(*parsed->Get("-o"), out);
}

}  // namespace

MDFTOOL_COMMAND("new", "-o OUT [--time N/D] [--key SHARPS|-FLATS] [--tempo BPM] [--measures N] [--title TEXT] [--types T1,T2,...]", RunNew);

}  // namespace mdftool
