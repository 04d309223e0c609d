/*
 * Keeps the program's working settings as byte records and moves values between them, an opened
 * document and the renderer's structs. The constructor loads the built-in defaults, and records
 * without one start zeroed. The setters for the screen view, view header and lyrics mode copy
 * first and then run the installed hooks, view invalidation last; the other setters only copy.
 * Opening a document sends part visibility through such a setter but writes the print values
 * directly. The typed views at the end read the records afresh on each call.
 */
#include "forms/settings_store.h"

#include <algorithm>
#include <cstring>

#include "core/doc/bytes.h"
#include "core/doc/directory.h"
#include "core/doc/header_blocks.h"

namespace melodar::forms {

namespace {

// Byte 0 is the visibility switch, bytes 1 to 16 are the part flags, byte 17 is the layout mode
// and bytes 18 to 21 hold the measures per system, here 2 with the low byte first. Parts 1, 2 and
// 4 to 10 start with their flag set.
constexpr Record<kScreenViewSize> kScreenViewDefault = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0};
constexpr Record<kViewHeaderSize> kViewHeaderDefault = {0, 0, 1, 0, 1};
constexpr Record<kPrintSettingsSize> kPrintDefault = [] {
  Record<kPrintSettingsSize> r{};
  r[0] = 1;
  // Flags count from part 1, so offsets 0, 1 and 3 switch on parts 1, 2 and 4.
  r[print::kPartFlags + 0] = 1;
  r[print::kPartFlags + 1] = 1;
  r[print::kPartFlags + 3] = 1;
  r[18] = 1;
  r[print::kFirstPage] = 1;
  r[print::kLastPage] = 5;
  r[print::kPartNumberSwitch] = 1;
  r[print::kMeasureNumberSwitch] = 1;
  r[print::kSizeIndex] = 3;
  // Only the low byte of this four-byte field is set; the other three keep the zero from the
  // initialiser.
  r[print::kMeasuresPerSystem] = 4;
  r[print::kSystemsPerPage] = 2;
  return r;
}();
constexpr Record<kRhythmPageSize> kRhythmDefault = {14, 0, 0, 0, 64, 0, 0, 0, 0};
constexpr Record<kRecordingSize> kRecordingDefault = [] {
  Record<kRecordingSize> r{};
  // Each pair is a field index and its value. Fields are four bytes wide, so {4, 120} puts 120
  // into byte 16; a value above 255 would not fit this form.
  constexpr std::pair<int, uint8_t> kValues[] = {{0, 1}, {1, 16}, {2, 4}, {3, 4}, {4, 120}, {13, 1}, {15, 1}};
  for (auto [i, v] : kValues) r[static_cast<size_t>(i) * 4] = v;
  return r;
}();
// Channel 0, program 0, bank 0/0, "ピアノ　１" in Shift-JIS padded with full-width spaces.
constexpr Record<kToneChoiceSize> kToneChoiceDefault = [] {
  Record<kToneChoiceSize> r{};
  constexpr uint8_t kName[] = {0x83, 0x73, 0x83, 0x41, 0x83, 0x6D, 0x81, 0x40, 0x82, 0x50};
  size_t i = 7;
  for (uint8_t b : kName) r[i++] = b;
  // The name field runs from byte 7 to 34. Ten bytes of text end at byte 16, and nine two-byte
  // spaces fill the rest exactly; the i + 1 test prevents half a character at the end.
  while (i + 1 < kToneChoiceSize) {
    r[i++] = 0x81;
    r[i++] = 0x40;
  }
  return r;
}();

// A refused source leaves dst untouched, and bytes beyond N are ignored.
template <size_t N>
bool CopyIn(Record<N>& dst, std::span<const uint8_t> src) {
  if (src.size() < N) return false;
  std::copy_n(src.begin(), N, dst.begin());
  return true;
}

uint32_t U32At(std::span<const uint8_t> r, size_t at) { return doc::LoadU32(r, at); }

}  // namespace

SettingsStore::SettingsStore()
    : screen_view_(kScreenViewDefault),
      view_header_(kViewHeaderDefault),
      print_(kPrintDefault),
      rhythm_page_(kRhythmDefault),
      recording_(kRecordingDefault),
      tone_choice_(kToneChoiceDefault) {}

bool SettingsStore::SetScreenViewSettings(std::span<const uint8_t> src) {
  if (!CopyIn(screen_view_, src)) return false;
  // A hook may not be installed, and calling an empty std::function throws, hence the tests. The
  // copy is already done, so a hook that reads the store sees the new values.
  if (hooks_.after_screen_view) hooks_.after_screen_view();
  if (hooks_.invalidate_view) hooks_.invalidate_view();
  return true;
}

bool SettingsStore::SetViewHeaderSettings(std::span<const uint8_t> src) {
  if (!CopyIn(view_header_, src)) return false;
  if (hooks_.after_view_header) hooks_.after_view_header();
  if (hooks_.invalidate_view) hooks_.invalidate_view();
  return true;
}

bool SettingsStore::SetLyricsModeSetting(std::span<const uint8_t> src) {
  if (!CopyIn(lyrics_mode_, src)) return false;
  // Only the value 1 enters lyrics mode; any other value leaves it. The hook runs on every
  // accepted call, even if the value did not change.
  if (hooks_.lyrics_mode) hooks_.lyrics_mode(lyrics_mode_[0] == 1);
  if (hooks_.invalidate_view) hooks_.invalidate_view();
  return true;
}

bool SettingsStore::SetPrintSettings(std::span<const uint8_t> src) { return CopyIn(print_, src); }
bool SettingsStore::SetRecordingSettings(std::span<const uint8_t> src) { return CopyIn(recording_, src); }
bool SettingsStore::SetToneChoice(std::span<const uint8_t> src) { return CopyIn(tone_choice_, src); }
bool SettingsStore::SetRhythmNotationPageSettings(std::span<const uint8_t> src) { return CopyIn(rhythm_page_, src); }
bool SettingsStore::SetSyncSetting(std::span<const uint8_t> src) { return CopyIn(sync_, src); }

// Writes the two fields in place, so neither the relayout nor the invalidation hook runs.
void SettingsStore::LoadScreenLayoutFromOptions(uint8_t layout_mode, uint32_t measures_per_system) {
  screen_view_[screen::kLayoutMode] = layout_mode;
  doc::StoreU32(screen_view_, screen::kMeasuresPerSystem, measures_per_system);
}

uint32_t SettingsStore::ScreenMeasuresPerSystem() const { return U32At(screen_view_, screen::kMeasuresPerSystem); }

void SettingsStore::ApplyDocumentOpen(const doc::Document& doc) {
  // The flags are collected in a copy so that the setter applies them in one go and its hooks run
  // once. Those hooks run before the print block is read and still find the old print settings.
  Record<kScreenViewSize> screen = screen_view_;
  for (int part = 1; part <= static_cast<int>(doc::kPartCount); ++part) {
    screen[screen::kPartFlags + static_cast<size_t>(part - 1)] =
        doc::IsNonEmptyStaffEntry(doc, doc::GetPartEntry(part)) ? 1 : 0;
  }
  SetScreenViewSettings(screen);
  // Without a print block the previous print settings stay. The first and last page are left alone
  // in either case.
  if (auto block = doc::GetPrintSettingsBlock(doc)) {
    const auto bytes = doc.Image();
    auto u8 = [&](uint32_t off) { return doc::LoadU8(bytes, uint64_t{block->data} + off); };
    for (size_t i = 0; i < doc::kPartCount; ++i) print_[print::kPartFlags + i] = u8(static_cast<uint32_t>(i));
    print_[print::kTitleSwitch] = u8(0x10);
    print_[print::kPartNumberSwitch] = u8(0x11);
    print_[print::kPageNumberSwitch] = u8(0x12);
    print_[print::kMeasureNumberSwitch] = u8(0x13);
    print_[print::kSizeIndex] = u8(0x14);
    // This field fills 0x15 to 0x18 of the block, which is why the next switch sits at 0x19; the
    // offsets are packed, not aligned.
    doc::StoreU32(print_, print::kMeasuresPerSystem, doc::LoadU32(bytes, uint64_t{block->data} + 0x15));
    print_[print::kSystemsMode] = u8(0x19);
    doc::StoreU32(print_, print::kSystemsPerPage, doc::LoadU32(bytes, uint64_t{block->data} + 0x1A));
  }
  doc::StoreU32(view_input_, 4, 0);
  // The 33 bytes become 17 zeros followed by 16 ones.
  std::fill_n(reset_on_open_.begin(), 17, 0);
  std::fill(reset_on_open_.begin() + 17, reset_on_open_.end(), 1);
}

render::PrintLayoutSettings SettingsStore::PrintLayout() const {
  render::PrintLayoutSettings p;
  std::copy_n(print_.begin() + print::kPartFlags, doc::kPartCount, p.part_flags.begin());
  p.first_page = print_[print::kFirstPage];
  p.last_page = print_[print::kLastPage];
  p.title_switch = print_[print::kTitleSwitch];
  p.part_number_switch = print_[print::kPartNumberSwitch];
  p.page_number_switch = print_[print::kPageNumberSwitch];
  p.measure_number_switch = print_[print::kMeasureNumberSwitch];
  p.size_index = print_[print::kSizeIndex];
  p.measures_per_system = U32At(print_, print::kMeasuresPerSystem);
  p.systems_mode = print_[print::kSystemsMode];
  p.systems_per_page = U32At(print_, print::kSystemsPerPage);
  return p;
}

render::ScreenLayoutSettings SettingsStore::ScreenLayout() const {
  render::ScreenLayoutSettings s;
  s.visibility_on = screen_view_[screen::kVisibilityOn];
  std::copy_n(screen_view_.begin() + screen::kPartFlags, doc::kPartCount, s.part_flags.begin());
  s.layout_mode = screen_view_[screen::kLayoutMode];
  s.measures_per_system = ScreenMeasuresPerSystem();
  return s;
}

render::HeaderSwitches SettingsStore::HeaderSwitches() const {
  // The values are matched by position, so the byte order of the record must follow the field
  // order of HeaderSwitches.
  return {view_header_[0], view_header_[1], view_header_[2], view_header_[3], view_header_[4]};
}

}  // namespace melodar::forms
