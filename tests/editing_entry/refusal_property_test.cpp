// Every editing routine that reports a refusal has changed nothing: random note entry (chords,
// tuplets, grace notes), lyric typing and free-text typing on real imported documents, with the
// document's room running out part of the time, compared byte for byte after each refused call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/edit.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/format.h"
#include "core/doc/pitch.h"
#include "core/doc/score_stream.h"
#include "core/doc/validate.h"
#include "editing/entry_chord.h"
#include "editing/entry_note.h"
#include "editing/lyrics_editor.h"
#include "editing/text_object_editor.h"
#include "tests/support/doc_builder.h"

namespace melodar::editing {
namespace {

namespace fs = std::filesystem;
using doc::EditOutcome;
using doc::Pos;
using Bytes = std::vector<uint8_t>;

const UnitsToPixels kPx = [](int32_t v) { return v / 100; };
// Leaves 400 pixels above the staff, so random clicks can fall on rows above it without a negative
// y.
constexpr int32_t kStaffY = 400;
// Separate from the staff entries at index 1; AddTextTargets turns this entry into a lyric line
// before anything is typed.
const doc::Pos kLyricLine = doc::DirEntryAddress(1, 5, 0);

Bytes Snapshot(const doc::Document& d) { return Bytes(d.Bytes().begin(), d.Bytes().end()); }

// Gives no value when the source is not installed or the tool fails, and the caller then passes
// over that file.
std::optional<Bytes> ImportOpenMsx(const std::string& name) {
  const fs::path src = fs::path(MELODAR_OPENMSX_DIR) / name;
  if (!fs::exists(src)) return std::nullopt;
  // The process id keeps test processes that run at the same time from writing to the same file.
  const fs::path out = fs::temp_directory_path() / ("refusal_" + std::to_string(::getpid()) + ".mdf");
  const std::string cmd = std::string(MDFTOOL_PATH) + " import '" + src.string() + "' -o '" + out.string() + "' > /dev/null";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(out);
  return b;
}

// Lists the start of each event up to and including EV_END. An edit moves the events behind it, so
// callers build the list anew for each operation instead of keeping it.
std::vector<Pos> Events(const doc::Document& d, Pos entry) {
  std::vector<Pos> out;
  const doc::StreamView s = doc::EntryStream(d, entry);
  for (Pos p = s.begin(); s.Contains(p); p = doc::SkipEvent(s, p)) {
    out.push_back(p);
    if (s.At(p) == doc::EV_END) break;
  }
  return out;
}

// A free text in each staff's second column and a lyric line under part 1, so that typing has
// something to work on.
void AddTextTargets(doc::Document& d) {
  const Bytes free_text = {doc::EV_FREE_TEXT, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0, 0, 0, 0,
                           0x01, 0x04, 0x02, 0x04, 0, 0, 0, 0, 0x01, 0x06};
  for (int part = 1; part <= 16; ++part) {
    const Pos entry = doc::DirEntryAddress(part, 1, 0);
    if (!doc::IsNonEmptyStaffEntry(d, entry)) continue;
    const auto ev = Events(d, entry);
    if (ev.size() > 2) {
      // ASSERT macros leave only this function, and only when it returns void; the caller goes on
      // even after a failure here.
      ASSERT_TRUE(doc::InsertDocData(d, {}, ev[1], free_text));
    }
  }
  auto image = d.Image();
  const uint16_t type = doc::SEC_LYRIC_LINE;
  // The type is written straight into the image, low byte first, and the next check reads it back
  // through EntryType.
  image[kLyricLine + 0] = static_cast<uint8_t>(type);  // the entry's type field comes first
  image[kLyricLine + 1] = static_cast<uint8_t>(type >> 8);
  ASSERT_EQ(doc::EntryType(d, kLyricLine), doc::SEC_LYRIC_LINE);
  // Three syllables with different kinds of character: plain letters, a Shift-JIS pair, and a lead
  // code escaped by 0x0E. Random carets can thus land inside two-byte characters.
  const Bytes text = {'l', 'a', 0x09, 0x82, 0xA0, 0x09, 0x0E, 0x82, doc::kLyricEnd};
  ASSERT_TRUE(doc::InsertDocData(d, {}, doc::DirEntryStream(d, kLyricLine), text));
  // The random undo calls must not be able to take the text targets away again.
  doc::ResetUndo(d);
}

// Leaves `left` bytes of room, by padding the lyric line's last syllable.
void FillRoom(doc::Document& d, uint32_t left) {
  // Binary search for the largest size that HasRoomFor accepts. The answer stays between lo and
  // hi, and mid is rounded up so that lo = mid makes progress: with lo 4 and hi 5, rounding down
  // would give 4 again and never end.
  uint64_t lo = 0, hi = d.Image().size();
  while (lo < hi) {
    const uint64_t mid = (lo + hi + 1) / 2;
    if (doc::HasRoomFor(d, mid)) lo = mid;
    else hi = mid - 1;
  }
  if (lo <= left) return;
  const auto b = GetLyricBounds(d, kLyricLine);
  ASSERT_TRUE(b);
  // Parentheses, not braces, make this a run of that many letters: with room for 100 and left at
  // 12, it inserts 88. They go in at the end of the text, so the line keeps its terminator.
  ASSERT_TRUE(doc::InsertDocData(d, {}, b->end, Bytes(lo - left, 'a')));
  doc::ResetUndo(d);
}

// Mixes ordinary settings with ones out of range, such as chord type 17, voicing 4, length -1 and
// tuplet count 0, to reach the refusing paths. Repeated values in a list make that choice more
// likely. The draws come from one seeded generator, so adding or moving one changes all the later
// steps of a run.
NoteInputState RandomInput(std::mt19937& rng) {
  auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + rng() % v.size()); };
  NoteInputState in;
  in.input_code = static_cast<uint8_t>(pick({doc::EV_NOTE, doc::EV_NOTE, doc::EV_REST}));
  in.accidental = static_cast<uint8_t>(rng() % 7);
  in.length = pick({-1, 0, 2, 4, 8, 12, 16, 24, 32, 32, 48, 64, 128, 256, 300});
  in.note_kind = static_cast<uint8_t>(pick({0xC1, 0xC2}));
  in.head = static_cast<uint8_t>(rng() % 4);
  in.tuplet_input = rng() % 4 == 0;
  // Half the inputs have no chord at all; the others draw from 0 to 17.
  in.chord_type = static_cast<uint8_t>(rng() % 2 ? 0 : rng() % 18);
  in.chord_voicing = static_cast<uint8_t>(rng() % 5);
  in.tuplet_count = static_cast<uint8_t>(pick({3, 3, 5, 2, 0}));
  in.grace_input = rng() % 6 == 0;
  in.grace_form = static_cast<uint8_t>(pick({0, 1, 2, 2, 4}));
  in.grace_value = static_cast<uint8_t>(rng() % 4);
  in.attr_bits = rng() % 2 ? 0x10 : 0;
  in.flag_bits = rng() % 2 ? 0x08 : 0;
  in.partner_mode = static_cast<uint8_t>(rng() % 3);
  return in;
}

EditOutcome RandomEntry(doc::Document& d, std::mt19937& rng) {
  // Collected again on each call, so the choice follows the document as it stands.
  std::vector<Pos> staves;
  for (Pos e = doc::DirEntryAddress(1, 0, 0); e < doc::kEndEntry; e += doc::kDirEntrySize)
    if (doc::IsNonEmptyStaffEntry(d, e)) staves.push_back(e);
  if (staves.empty()) return EditOutcome::kNothing;
  const Pos entry = staves[rng() % staves.size()];
  const auto ev = Events(d, entry);
  EntryClick click;
  click.cursor = {entry, ev[rng() % ev.size()]};
  click.button = rng() % 4 == 0 ? kEntryRightButton : kEntryLeftButton;
  click.staff_y = kStaffY;
  // Gives a y from 0 to 1099, which reaches beyond both the top and the bottom row of a five-line
  // staff at 400.
  click.click_y = kStaffY - 400 + static_cast<int32_t>(rng() % 1100);
  const NoteInputState in = RandomInput(rng);
  const doc::UndoCursor at{entry, click.cursor.event};
  const uint16_t type = doc::EntryType(d, entry);
  // For tablature the low four bits of the type are the number of strings, so 0x3006 means six.
  // The mask 0xF07F in the next test ignores bits 7 to 11, and whatever matches neither goes to
  // the five-line routine.
  if ((type & 0xF000) == 0x3000) return EnterNoteTab(d, at, in, click, type & 0x0F, kPx).outcome;
  if ((type & 0xF07F) == 0x2011) return EnterNoteOneLine(d, at, in, click, kPx).outcome;
  return EnterNoteFiveLine(d, at, in, click, kPx).outcome;
}

EditOutcome RandomLyric(doc::Document& d, std::mt19937& rng, LyricsEditState& state) {
  const auto b = GetLyricBounds(d, kLyricLine);
  if (!b) return EditOutcome::kNothing;
  // Mostly near the line's start, sometimes beyond its end.
  state.caret = static_cast<uint32_t>(rng() % 40);
  state.insert_mode = rng() % 2;
  LyricsEditor ed(d, state, {kLyricLine, state.caret});
  if (rng() % 8 == 0) return ed.Delete();
  // Two draws in three give a code from 0x20 to 0x7F; the third gives any byte, so control codes,
  // backspace and lead bytes come up too.
  const uint8_t code = static_cast<uint8_t>(rng() % 3 ? 0x20 + rng() % 0x60 : rng() % 256);
  return ed.Char(code, rng() % 2 ? platform::FontCharset::ShiftJis : platform::FontCharset::Other);
}

EditOutcome RandomText(doc::Document& d, std::mt19937& rng, TextObjectEditState& state) {
  const Pos entry = doc::DirEntryAddress(1, 1, 0);
  if (!doc::IsNonEmptyStaffEntry(d, entry)) return EditOutcome::kNothing;
  const auto ev = Events(d, entry);
  // Stays within the first four events, near the free text that was inserted in front of the
  // second one, and within the list when it is shorter.
  const NoteCursor cursor{entry, ev[rng() % std::min<size_t>(ev.size(), 4)]};
  state.caret = static_cast<uint32_t>(rng() % 16);
  TextObjectEditor ed(d, state, {entry, cursor.event}, cursor);
  if (rng() % 8 == 0) return ed.Delete();
  const uint8_t code = static_cast<uint8_t>(rng() % 3 ? 0x20 + rng() % 0x60 : rng() % 256);
  return ed.Char(code, rng() % 2 ? platform::FontCharset::ShiftJis : platform::FontCharset::Other, rng() % 4 == 0);
}

TEST(EditingRefusals, ChangeNothingOnImportedDocuments) {
  const char* files[] = {"busy_schedule.mid", "careless_perc_redfarn.mid", "be_sharp_bw_redfarn.mid"};
  int imported = 0, refused = 0;
  for (const char* name : files) {
    const auto bytes = ImportOpenMsx(name);
    if (!bytes) continue;
    ++imported;
    SCOPED_TRACE(name);
    // Seeded from the file name, so a file gets the same sequence whether or not the others could
    // be imported.
    std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string>{}(name)));
    doc::Document d;
    ASSERT_TRUE(d.Assign(*bytes));
    ASSERT_TRUE(doc::ValidateDocument(d));
    AddTextTargets(d);
    ASSERT_TRUE(doc::ValidateDocument(d));
    LyricsEditState lyric{kLyricLine};
    TextObjectEditState text;
    // First with room to spare, then with only a few bytes left.
    for (int phase = 0; phase < 2; ++phase) {
      if (phase == 1) FillRoom(d, 12);
      for (int i = 0; i < 1500; ++i) {
        const Bytes before = Snapshot(d);
        doc::BeginUndoStep(d);
        // Half the steps are note entry; lyric and free-text typing take a quarter each.
        const int kind = static_cast<int>(rng() % 4);
        const EditOutcome out = kind < 2 ? RandomEntry(d, rng) : kind == 2 ? RandomLyric(d, rng, lyric)
                                                                          : RandomText(d, rng, text);
        if (out == EditOutcome::kRefused) {
          ++refused;
          // Compares the whole document and stops at the first difference, since later steps would
          // start from a changed state. The step and kind in the message tell which call it was.
          ASSERT_EQ(Snapshot(d), before) << "step " << i << " kind " << kind;
        }
        // Validating is done only on every fiftieth step, while the comparison above runs after
        // each refusal.
        if (i % 50 == 0) {
          ASSERT_TRUE(doc::ValidateDocument(d)) << "step " << i;
        }
        // Keep the documents near their imported size.
        if (rng() % 3 == 0 && d.History().CanUndo()) doc::Undo(d);
      }
    }
  }
  if (imported == 0) GTEST_SKIP() << "openttd-openmsx is not installed";
  // Without a single refusal the comparison would never have run, and the test would have shown
  // nothing.
  EXPECT_GT(refused, 0);
}

// Chord input on a column of notes where a member's key lies beyond MIDI key 127 (under a
// three-octave shift): the notes stay.
TEST(EditingRefusals, UnspellableChordLeavesTheColumn) {
  doc::Document d;
  const Pos entry = doc::DirEntryAddress(1, 1, 0);
  testing::DocBuilder()
      .Staff(1, testing::StreamBuilder().Clef(0).Raw({doc::EV_OCTAVE_SHIFT, 14, 0x40, 0x40}).Note(60).Note(64).Step(32).R(32).End())
      .BuildInto(d);
  NoteInputState in;
  in.chord_type = 4;  // major seventh: eleven semitones over the root
  const doc::StreamView s = doc::EntryStream(d, entry);
  // Skips the clef and the octave shift, so the pitch context taken here includes the shift.
  const Pos first = doc::SkipEvent(s, doc::SkipEvent(s, s.begin()));
  const doc::PitchContext ctx = doc::ComputePitchContext(d, entry, first);
  // A row whose root cannot carry the chord on its staff steps.
  std::optional<int> row;
  for (int step = 50; step <= 78 && !row; ++step) {
    const auto key = doc::StepToMidiKey(ctx, step, 0, doc::ACC_NATURAL);
    // The row's own key must exist, so the failure comes from building the chord and not from the
    // root. Steps 50 to 78 are the rows a click can reach.
    if (key && !BuildChordNotes(d, entry, ctx, in, step, *key, 0)) row = step;
  }
  ASSERT_TRUE(row) << "every row spells the chord";
  const Bytes before = Snapshot(d);
  // Turns the row back into a y: step 70 gives 400 + (54000 - 60000) / 100 - 5 = 335.
  EntryClick click{{entry, first}, kEntryLeftButton, kStaffY, kStaffY + (54000 - (*row - 50) * 3000) / 100 - 5};
  doc::BeginUndoStep(d);
  EXPECT_EQ(EnterNoteFiveLine(d, {entry, first}, in, click, kPx).outcome, EditOutcome::kRefused);
  EXPECT_EQ(Snapshot(d), before);
  // The refused call records nothing in the step just opened, so there is nothing to undo.
  EXPECT_FALSE(d.History().CanUndo());
}

}  // namespace
}  // namespace melodar::editing
