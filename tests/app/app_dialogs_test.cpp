// The dialogs' logic behind the Dialogs interface, audition, and the MIDI devices the program
// opens at start-up and from the MIDI settings dialog.
#include <gtest/gtest.h>

#include <cstring>

#include "app/audition.h"
#include "app/midi_session.h"
#include "app/print_titles.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_message.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_output.h"
#include "playback/sound_module_setup.h"
#include "tests/app/form_dialogs.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::HeaderBlocksBuilder;

// Builds the expected contents of a whole title field. The zero padding makes a comparison cover
// the bytes behind the text as well.
Bytes Field(std::initializer_list<uint8_t> b) {
  Bytes f(b);
  f.resize(kTitleFieldSize, 0);
  return f;
}

// The charset decides how a byte such as 0x83 is stored. For a Shift-JIS font it starts a pair and
// is copied along with its trail byte; for another font it is a character of its own and gets 0x0E
// in front, so it takes two bytes there too. 0xB1 lies outside the lead range and needs no prefix.
TEST(TitleText, EditTextToDocText) {
  const struct {
    const char* name;
    std::string text;
    uint8_t charset;
    Bytes field;
  } cases[] = {
      {"plain", "Ab c", kAnsiCharset, Field({'A', 'b', ' ', 'c'})},
      {"half-width katakana stays one byte", "\xB1\xB2", kAnsiCharset, Field({0xB1, 0xB2})},
      {"lead-range byte kept behind 0x0E", "x\x83", kAnsiCharset, Field({'x', 0x0E, 0x83})},
      {"Shift-JIS pair copied", "\x83\x41z", kShiftJisCharset, Field({0x83, 0x41, 'z'})},
      {"a control byte ends the text", "ab\ncd", kShiftJisCharset, Field({'a', 'b'})},
      {"a lone lead byte at the end is dropped", "a\x83", kShiftJisCharset, Field({'a'})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 0xAA fill shows up in the comparison if the conversion leaves part of the field
    // unwritten.
    Bytes field(kTitleFieldSize, 0xAA);
    EditTextToDocText(c.text, field, c.charset);
    EXPECT_EQ(field, c.field);
  }
}

TEST(TitleText, APairThatWouldNeedByte41EndsOneByteEarly) {
  for (const uint8_t charset : {kShiftJisCharset, kAnsiCharset}) {
    // The 39 letters occupy indexes 0 to 38, leaving one byte free. Both charsets need two bytes
    // for what follows, a pair in one case and 0x0E plus 0x83 in the other, so index 39 must
    // become zero and not hold half a character.
    std::string text(39, 'a');
    text += charset == kShiftJisCharset ? "\x83\x41" : "\x83";
    Bytes field(kTitleFieldSize, 0xAA);
    EditTextToDocText(text, field, charset);
    EXPECT_EQ(field[38], 'a');
    EXPECT_EQ(field[39], 0) << int{charset};
  }
}

// A character that the font's charset cannot show comes back as a single 0x7F, whether it was
// stored as a 0x0E pair or as a two-byte character. The expected strings are split before the
// letter because a hex escape swallows following hex digits: "\x7Fb" would be read as one escape.
TEST(TitleText, DocTextToEditText) {
  const struct {
    const char* name;
    Bytes field;
    uint8_t charset;
    std::string text;
  } cases[] = {
      {"0x0E pair for a Shift-JIS font", Field({'a', 0x0E, 0x83, 'b'}), kShiftJisCharset, "a\x7F" "b"},
      {"0x0E pair for another font", Field({'a', 0x0E, 0x83, 'b'}), kAnsiCharset, "a\x83" "b"},
      {"two-byte character for a Shift-JIS font", Field({0x83, 0x41}), kShiftJisCharset, "\x83\x41"},
      {"two-byte character for another font", Field({0x83, 0x41, 'c'}), kAnsiCharset, "\x7F" "c"},
      {"empty", Field({}), kShiftJisCharset, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DocTextToEditText(c.field, c.charset), c.text);
  }
  // A field full to its last byte, ending in a cut pair, is not read past its end.
  Bytes full(kTitleFieldSize, 'x');
  full.back() = 0x83;
  EXPECT_EQ(DocTextToEditText(full, kShiftJisCharset), std::string(39, 'x'));
}

// The 11 bytes of text are stored unchanged for the Shift-JIS font. For the other font each 0x83
// gains a 0x0E, which makes 13 bytes, and reading removes the prefixes again. Both ways have to
// end at the same text.
TEST(TitleText, RoundTripKeepsTheBytes) {
  for (const uint8_t charset : {kShiftJisCharset, kAnsiCharset}) {
    const std::string text = "Op.1 \x83\x41\x83\x43 \xB1";
    Bytes field(kTitleFieldSize);
    EditTextToDocText(text, field, charset);
    const std::string back = DocTextToEditText(field, charset);
    if (charset == kShiftJisCharset) EXPECT_EQ(back, text);
    else EXPECT_EQ(back, "Op.1 \x83\x41\x83\x43 \xB1") << "lead bytes come back, trail bytes were kept as they were";
  }
}

// Documents with a title and, if asked for, lyricist and arranger credits. The composer block is
// left out in both variants, so a gap between present credits can be tested.
class PrintTitlesTest : public ::testing::Test {
 protected:
  void Build(bool with_credits) {
    HeaderBlocksBuilder blocks;
    if (with_credits) {
      blocks.Add(doc::HB_LYRICIST, Field({'L'}));
      blocks.Add(doc::HB_ARRANGER, Field({'A'}));
    }
    DocBuilder().Title("T").HeaderBlocks(blocks.bytes()).BuildInto(doc_);
    // Empties the undo history, so that a later CanUndo check counts only the steps of the test
    // itself.
    doc::ResetUndo(doc_);
  }
  std::string FieldAt(doc::Pos p) {
    // The length is bounded because a completely filled field has no terminating zero.
    return std::string(reinterpret_cast<const char*>(&doc_.Image()[p]), strnlen(reinterpret_cast<const char*>(&doc_.Image()[p]), 40));
  }
  doc::Document doc_;
};

// The edits stand in the order title, lyricist, composer, arranger. Storing must write only into
// blocks that exist, leave the document's length alone and form a single undo step.
TEST_F(PrintTitlesTest, MissingBlocksStayEmptyAndAreNotStored) {
  Build(true);
  PrintTitlesForm form = LoadPrintTitles(doc_);
  EXPECT_EQ(form.edits[0].control, 101);
  EXPECT_EQ(form.edits[0].text, "T");
  EXPECT_EQ(form.edits[1].text, "L");
  EXPECT_FALSE(form.edits[2].present);  // no composer block
  EXPECT_EQ(form.edits[2].text, "");
  EXPECT_EQ(form.edits[3].text, "A");
  const uint32_t length = doc_.Length();
  // The absent composer's edit gets text too, to show that storing ignores it and does not create
  // a block.
  for (auto& e : form.edits) e.text = "new";
  ASSERT_TRUE(StorePrintTitles(doc_, {}, form));
  EXPECT_EQ(doc_.Length(), length);  // written in place
  EXPECT_EQ(FieldAt(doc::kTitleOffset), "new");
  EXPECT_EQ(FieldAt(doc::GetLyricistText(doc_)->data), "new");
  EXPECT_EQ(FieldAt(doc::GetArrangerText(doc_)->data), "new");
  EXPECT_FALSE(doc::GetComposerText(doc_));
  // One step undoes all three fields.
  ASSERT_TRUE(doc::Undo(doc_));
  EXPECT_EQ(FieldAt(doc::kTitleOffset), "T");
  EXPECT_EQ(FieldAt(doc::GetLyricistText(doc_)->data), "L");
  EXPECT_EQ(FieldAt(doc::GetArrangerText(doc_)->data), "A");
  // Nothing is left to undo after one step, which proves that the three writes were grouped.
  EXPECT_FALSE(doc_.History().CanUndo());
}

// Combines absent credits with text that is too long. The title is cut from 60 to 40 characters
// and fills its field without a terminator.
TEST_F(PrintTitlesTest, WithoutCreditBlocksOnlyTheTitleIsStored) {
  Build(false);
  PrintTitlesForm form = LoadPrintTitles(doc_);
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(form.edits[i].present);
  for (auto& e : form.edits) e.text = std::string(60, 'z');  // longer than the field
  // Snapshot of the document from 0x40 to its end. Comparing it after the store shows that neither
  // the long title nor the ignored credits changed anything there.
  const Bytes before(doc_.Image().begin() + 0x40, doc_.Image().begin() + doc_.Length());
  ASSERT_TRUE(StorePrintTitles(doc_, {}, form));
  EXPECT_EQ(FieldAt(doc::kTitleOffset), std::string(40, 'z'));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), doc_.Image().begin() + 0x40));
}

TEST(FontCharset, JapaneseFacesAreShiftJis) {
  doc::FontRecord f;
  EXPECT_EQ(FontCharset(f), kShiftJisCharset);  // no face: the system's Japanese font
  std::memcpy(f.face.data(), "Arial", 5);
  EXPECT_EQ(FontCharset(f), kAnsiCharset);
  // Only four bytes are replaced, so the "l" of "Arial" remains behind them. The face must
  // therefore be recognised without matching the complete name.
  std::memcpy(f.face.data(), "\x82\x6C\x82\x72", 4);  // "ＭＳ"
  EXPECT_EQ(FontCharset(f), kShiftJisCharset);
}

// One test device with two outputs and two inputs, on a virtual clock. The MIDI system owns the
// device, and device_ is a plain pointer for inspecting it. The member order matters: the clock
// must exist before the system, and the system before devices_, which refers to it.
class MidiTest : public ::testing::Test {
 protected:
  MidiTest() {
    device_ = &system_.Add(std::make_unique<platform::TestMidiDevice>(
        clock_, std::vector<std::string>{"Out A", "Out B"}, std::vector<std::string>{"In A", "In B"}));
  }
  platform::VirtualClock clock_{true};
  platform::MidiSystem system_{clock_};
  platform::TestMidiDevice* device_;
  playback::MidiDevices devices_{system_};
  platform::OptionsRecord options_;
  doc::Document doc_;
};

// The input is tried only after the output has opened, so a failed or unselected output leaves
// both closed. The reverse does not hold: an input index of 7, with two inputs present, still
// leaves the output open.
TEST_F(MidiTest, StartUpOpensOutputThenInput) {
  const struct {
    const char* name;
    uint32_t out, in;
    bool fail_out;
    bool output, input;
  } cases[] = {
      {"both", 1, 0, false, true, true},
      {"input index beyond the list", 0, 7, false, true, false},
      {"no output: no input either", 0, 0, true, false, false},
      {"output index -1", UINT32_MAX, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one device, so anything left open by the previous case would distort the
    // next result.
    devices_.CloseMidiIn();
    devices_.CloseMidiOut();
    device_->FailOutputOpen(c.fail_out);
    options_.SetU32(platform::opt::kMidiOutIndex, c.out);
    options_.SetU32(platform::opt::kMidiInIndex, c.in);
    const MidiOpenResult r = OpenMidiDevices(devices_, options_);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.input, c.input);
    EXPECT_EQ(devices_.IsOutputOpen(), c.output);
    EXPECT_EQ(devices_.IsInputOpen(), c.input);
  }
  device_->FailOutputOpen(false);
}

// The setup has to reach output 1, start with a complete system exclusive message (0xF0 to 0xF7)
// and send one program change on each of the 16 channels.
TEST_F(MidiTest, SetUpBytesGoToTheOpenedOutput) {
  DocBuilder().BuildInto(doc_);
  options_.SetU32(platform::opt::kMidiOutIndex, 1);
  ASSERT_TRUE(OpenMidiDevices(devices_, options_).output);
  playback::MidiSender sender(devices_, doc_);
  playback::SoundModuleSetup(sender).SendDocumentSetup();
  const auto messages = device_->Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().output, 1u);
  EXPECT_TRUE(messages.front().is_long);
  EXPECT_EQ(messages.front().bytes.front(), 0xF0);
  EXPECT_EQ(messages.front().bytes.back(), 0xF7);
  std::array<int, 16> programs{};
  for (const auto& m : messages) {
    // The upper four bits 0xC0 mark a program change and the lower four hold the channel, so 0xC9
    // is counted in programs[9].
    if (!m.is_long && (m.bytes[0] & 0xF0) == 0xC0) ++programs[m.bytes[0] & 0x0F];
  }
  for (int n : programs) EXPECT_EQ(n, 1);
}

// Accepting the dialog stores both indexes, opens the chosen devices and runs the setup callback
// once. The stored input index 9 matches no device, so the form shows -1 while the output still
// opens.
TEST_F(MidiTest, SettingsDialogReopensTheChosenDevices) {
  DocBuilder().BuildInto(doc_);
  FormDialogs dialogs;
  MidiSettingsForm shown;
  dialogs.midi_settings = [&](MidiSettingsForm& f) {
    // Copied before the edits below, so the checks see what the dialog was given and not what it
    // returned.
    shown = f;
    f.output = 1;
    f.input = 1;
    return true;
  };
  options_.SetU32(platform::opt::kMidiOutIndex, 0);
  options_.SetU32(platform::opt::kMidiInIndex, 9);
  ASSERT_TRUE(OpenMidiDevices(devices_, options_).output);
  int setups = 0;
  IdlePlayer idle;
  ASSERT_TRUE(ShowMidiSettingsDialog(dialogs, system_, devices_, options_, idle, [&] { ++setups; }));
  EXPECT_EQ(shown.outputs, (std::vector<std::string>{"Out A", "Out B"}));
  EXPECT_EQ(shown.inputs, (std::vector<std::string>{"In A", "In B"}));
  EXPECT_EQ(shown.output, 0);
  EXPECT_EQ(shown.input, -1);  // the stored index names no device
  EXPECT_EQ(options_.MidiOutIndex(), 1u);
  EXPECT_EQ(options_.MidiInIndex(), 1u);
  EXPECT_TRUE(devices_.IsInputOpen());
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(device_->InputLog().back(), "start");
  // Packs status, key and velocity into one word from the low byte up: 0x90, 60 and 1 give
  // 0x013C90. The message must leave through output 1, the newly chosen one.
  devices_.SendShort(0x90 | (60 << 8) | (1 << 16));
  EXPECT_EQ(device_->Messages().back().output, 1u);
}

// While the player is running, the new choice is only stored. The open output is neither closed
// nor reopened and no setup is sent, so a note still leaves through output 0 although the options
// already say 1.
TEST_F(MidiTest, SettingsDuringPlaybackKeepTheOpenDevices) {
  struct Playing final : Player {
    bool IsPlaying() const override { return true; }
    void SetPlayRequest(const playback::PlayRequest&) override {}
    bool Start() override { return false; }
    void Stop() override {}
  } playing;
  FormDialogs dialogs;
  dialogs.midi_settings = [](MidiSettingsForm& f) {
    f.output = 1;
    return true;
  };
  options_.SetU32(platform::opt::kMidiOutIndex, 0);
  ASSERT_TRUE(OpenMidiDevices(devices_, options_).output);
  // Taken after the first open, so that an additional open by the dialog would show as a
  // difference.
  const int opens = device_->OpenOutputCount();
  int setups = 0;
  ASSERT_TRUE(ShowMidiSettingsDialog(dialogs, system_, devices_, options_, playing, [&] { ++setups; }));
  EXPECT_EQ(options_.MidiOutIndex(), 1u);
  EXPECT_EQ(device_->OpenOutputCount(), opens);
  EXPECT_EQ(setups, 0);
  devices_.SendShort(0x90 | (60 << 8) | (1 << 16));
  EXPECT_EQ(device_->Messages().back().output, 0u);
  // Cancel changes nothing.
  dialogs.midi_settings = [](MidiSettingsForm& f) {
    f.output = 0;
    return false;
  };
  EXPECT_FALSE(ShowMidiSettingsDialog(dialogs, system_, devices_, options_, playing, [&] { ++setups; }));
  EXPECT_EQ(options_.MidiOutIndex(), 1u);
}

// Audition with recorded timers: the two callbacks note each start and kill, and the tests call
// AuditionNoteOff themselves where a timer would fire. audition_ is declared last because it is
// built from sender_, and its callbacks write to the two lists.
class AuditionTest : public MidiTest {
 protected:
  void SetUp() override {
    HeaderBlocksBuilder blocks;
    // Gives the notes a recognisable velocity; the 90 reappears in the expected note-on messages.
    blocks.Add(doc::HB_BASE_VELOCITY, {90});
    DocBuilder().HeaderBlocks(blocks.bytes()).BuildInto(doc_);
    options_.SetU32(platform::opt::kMidiOutIndex, 0);
    options_.SetU32(platform::opt::kAudition, 1);
    ASSERT_TRUE(OpenMidiDevices(devices_, options_).output);
  }
  std::vector<uint32_t> Shorts() {
    std::vector<uint32_t> r;
    for (const auto& m : device_->Messages()) r.push_back(m.ShortWord());
    return r;
  }
  std::vector<std::pair<int, uint32_t>> started_;
  std::vector<int> killed_;
  playback::MidiSender sender_{devices_, doc_};
  Audition audition_{sender_, doc_, options_,
                     {[this](int id, uint32_t ms) { started_.push_back({id, ms}); },
                      [this](int id) { killed_.push_back(id); }}};
};

// Traces the slots. The first note starts timer 0x68. Repeating the key sends its note-off, kills
// that timer and starts 0x69, which leaves one slot in use. When 0x69 fires, the note-off goes out
// and the slot becomes free.
TEST_F(AuditionTest, TheSameKeyTwiceEndsTheFirstNote) {
  audition_.AuditionNote(2, 60, 0);
  audition_.AuditionNote(2, 60, 0);
  using platform::PackShort;
  EXPECT_EQ(Shorts(), (std::vector<uint32_t>{PackShort(0x92, 60, 90), PackShort(0x82, 60, 0x40), PackShort(0x92, 60, 90)}));
  EXPECT_EQ(started_, (std::vector<std::pair<int, uint32_t>>{{0x68, 1000}, {0x69, 1000}}));
  EXPECT_EQ(killed_, std::vector<int>{0x68});
  EXPECT_EQ(audition_.SlotsInUse(), 1);
  audition_.AuditionNoteOff(0x69);
  EXPECT_EQ(Shorts().back(), PackShort(0x82, 60, 0x40));
  EXPECT_EQ(audition_.SlotsInUse(), 0);
  // A timer of a freed slot sends nothing.
  const size_t sent = Shorts().size();
  // Three ids that own no sounding note: one just released, one below the first id, and one 32
  // above the first.
  audition_.AuditionNoteOff(0x69);
  audition_.AuditionNoteOff(0x67);
  audition_.AuditionNoteOff(0x68 + 32);
  EXPECT_EQ(Shorts().size(), sent);
}

TEST_F(AuditionTest, AllSlotsBusyDropsTheNote) {
  // Each note uses a different key; a repeated key would release its earlier slot and the table
  // would not fill up.
  for (int k = 0; k < kAuditionSlots; ++k) audition_.AuditionNote(0, 30 + k, 0);
  EXPECT_EQ(audition_.SlotsInUse(), kAuditionSlots);
  const size_t sent = Shorts().size();
  // With no slot free the note is dropped entirely: no message is sent, no timer starts and no
  // sounding note is cut off to make room.
  audition_.AuditionNote(0, 100, 0);
  EXPECT_EQ(Shorts().size(), sent);
  EXPECT_EQ(started_.size(), static_cast<size_t>(kAuditionSlots));
}

// Channel 16 and key 128 are the first values beyond the MIDI ranges. They are tried while
// audition is still on, so the range check alone has to stop them.
TEST_F(AuditionTest, SwitchedOffOrOutOfRangeSendsNothing) {
  audition_.AuditionNote(16, 60, 0);
  audition_.AuditionNote(0, 128, 0);
  // The same Audition object must obey the change, so the option has to be looked up when the note
  // is played and not kept from construction.
  options_.SetU32(platform::opt::kAudition, 0);
  audition_.AuditionNote(0, 60, 0);
  EXPECT_TRUE(Shorts().empty());
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace melodar::app
