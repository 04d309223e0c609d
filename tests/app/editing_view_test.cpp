// The view side of the editing tools on a laid-out score: the hover marker's rows, note entry
// per staff kind and the drag steps after it, lyrics mode with its caret, and the free-text
// caret with the input method, drawn on the recording canvas and on a real back buffer.
#include "app/editing_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>

#include <filesystem>
#include <map>
#include <vector>

#include "app/audition.h"
#include "app/commands.h"
#include "app/midi_session.h"
#include "app/view_controller.h"
#include "app/view_widget.h"
#include "core/doc/columns.h"
#include "core/doc/directory.h"
#include "core/doc/header_blocks.h"
#include "core/doc/edit.h"
#include "core/doc/format.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/score_stream.h"
#include "editing/drag_note.h"
#include "platform/fonts/font_library.h"
#include "platform/gfx/painter_canvas.h"
#include "platform/gfx/recording_canvas.h"
#include "platform/midi/clock.h"
#include "platform/midi/midi_system.h"
#include "platform/midi/test_midi_device.h"
#include "playback/midi_devices.h"
#include "playback/midi_output.h"
#include "core/doc/step_fields.h"
#include "editing/entry_note.h"
#include "render/glyph_table.h"
#include "render/lyric_locate.h"
#include "render/units.h"
#include "tests/app/form_dialogs.h"
#include "tests/support/doc_builder.h"

namespace melodar::app {
namespace {

using testing::Bytes;
using testing::DocBuilder;
using testing::StreamBuilder;

const doc::Pos kPart1 = doc::DirEntryAddress(1, 1, 0);
const doc::Pos kLyric = doc::DirEntryAddress(1, 5, 0);

Bytes Pairs(const std::string& text) {
  Bytes b;
  for (unsigned char c : text) {
    b.push_back(c & 0x0F);
    b.push_back(static_cast<uint8_t>(c >> 4));
  }
  return b;
}

// A free text above the staff, 12 layout steps high, face "Ab".
Bytes FreeText(const std::string& text) {
  Bytes e = {doc::EV_FREE_TEXT, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0, 0, 0, 0};
  for (uint8_t b : Pairs("Ab")) e.push_back(b);
  e.insert(e.end(), {0, 0, 0, 0});
  for (uint8_t b : Pairs(text)) e.push_back(b);
  return e;
}

struct Score {
  uint16_t type = doc::SEC_STAFF_FIVE_LINE;
  std::string lyric = "la\tli\t\x82\xA0\x82\xA2\tlo";
  std::string free_text;
  Bytes stream;  // the staff's stream in place of three measures of quarter rests
};

class EditingViewTest : public ::testing::Test {
 protected:
  void Open(const Score& score) {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    StreamBuilder s;
    s.Clef(0).Time(4, 4);
    if (!score.free_text.empty()) s.Raw(FreeText(score.free_text));
    for (int m = 0; m < 3; ++m) {
      for (int i = 0; i < 4; ++i) s.R(24);
      s.Bar();
    }
    s.End();
    Bytes line(score.lyric.begin(), score.lyric.end());
    line.push_back(doc::kLyricEnd);
    DocBuilder b;
    b.Staff(1, score.stream.empty() ? s.bytes() : score.stream, score.type);
    if (!score.lyric.empty()) b.Section(1, 5, 0, doc::SEC_LYRIC_LINE, line);
    WriteAll(dir_ + "/score.mdf", b.Build());
    ViewHooks vh;
    controller_ = std::make_unique<ViewController>(doc_, store_, options_, files_, player_, dialogs_, vh);
    EditingHooks h;
    h.invalidate = [this] { ++invalidated_; };
    h.position_changed = [this] { ++position_changed_; };
    h.capture_mouse = [this](bool on) { captured_ = on; };
    h.start_timer = [this](int id, uint32_t) { timers_[id] = true; };
    h.kill_timer = [this](int id) { timers_[id] = false; };
    h.audition = [this](int channel, int key) {
      sounded_.push_back({channel, key});
      if (audition_) audition_->AuditionNote(channel, key, 0);
    };
    h.playing = [this] { return playing_; };
    h.modifiers = [this] { return keys_; };
    h.reveal_cursor = [this] { controller_->MoveCursorAndFollow(view().cursor_event); };
    editing_ = std::make_unique<EditingView>(doc_, controller_->view(), store_, options_, h);
    editing_->SetMeasurer(&measurer_);
    controller_->AttachEditing(editing_.get());
    ASSERT_TRUE(files_.OpenFile(dir_ + "/score.mdf"));
    controller_->Resize(1200, 800);
    controller_->FinishDocumentLoad();
  }
  void TearDown() override {
    if (controller_) controller_->AttachEditing(nullptr);
    std::filesystem::remove_all(dir_);
  }

  render::ViewState& view() { return controller_->view(); }
  int32_t Px(int32_t u) { return render::UnitsToPixels(view(), u); }
  // The cursor staff's top line in document pixels and the cursor's x, as drawn.
  int32_t StaffY() { return view().cursor_view_y; }
  int32_t CursorX() { return view().cursor_view_x; }
  doc::Pos Column(int k) {
    const auto s = doc::EntryStream(doc_, kPart1);
    doc::Pos p = s.begin();
    for (int i = 0; i < k; ++i) p = doc::NextColumn(s, p).pos;
    return p;
  }
  // The client point over the first rest column, `units_below_top` below the staff's top line.
  platform::Point FirstRestPoint(int32_t units_below_top) {
    const auto xy = render::EventToScreenXY(doc_, view(), kPart1, Column(2));
    return {xy.x - view().scroll_x + 2, xy.y + Px(units_below_top) - view().scroll_y};
  }
  // Puts the cursor on the first rest column by pressing a button there, as the window does;
  // the button stays down.
  void ClickOnFirstRest(int32_t units_below_top, uint8_t button = kButtonLeft) {
    controller_->FinishDocumentLoad();
    const platform::Point p = FirstRestPoint(units_below_top);
    controller_->MouseDown(p.x, p.y, button == kButtonLeft);
  }
  Bytes Stream() {
    const doc::StreamView s = doc::EntryStream(doc_, kPart1);
    return Bytes(s.bytes().begin() + s.begin(), s.bytes().begin() + s.end());
  }

  doc::Document doc_;
  forms::SettingsStore store_;
  platform::OptionsRecord options_;
  FormDialogs dialogs_;
  VexilLibrary vexil_;
  DocumentFiles files_{doc_, dialogs_, vexil_};
  IdlePlayer player_;
  std::unique_ptr<ViewController> controller_;
  std::unique_ptr<EditingView> editing_;
  platform::RecordingCanvas measurer_;
  int invalidated_ = 0, position_changed_ = 0;
  bool captured_ = false, playing_ = false;
  editing::DragModifiers keys_;
  std::map<int, bool> timers_;
  std::vector<std::pair<int, int>> sounded_;
  Audition* audition_ = nullptr;  // sounds the auditions on a device when set
  std::string dir_;
};

// Mouse y (score units from the staff's top line) to the marker's row offset v.
TEST_F(EditingViewTest, HoverMarkerRows) {
  Open({});
  ASSERT_EQ(view().cursor_event, Column(0));
  // The cursor on the first rest column; the mouse over it.
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  ASSERT_EQ(view().cursor_event, Column(2));
  const int32_t x = view().cursor_x - view().scroll_x + 2;
  const struct {
    int32_t mouse_units;  // below the top line
    int32_t v;            // the row offset the marker takes
  } cases[] = {
      {0, 0},          // on the top line
      {-1000, 0},      // inside the reach above it
      {-2600, -3000},  // the space above
      {12000, 12000},  // the middle line
      {56000, 54000},  // below the lowest row
      {-32000, -30000},  // above the highest row
  };
  editing_->MouseMove(x, StaffY() - view().scroll_y);
  EXPECT_FALSE(editing_->hover().shown);
  for (const auto& c : cases) {
    const int32_t y = StaffY() + Px(c.mouse_units) - view().scroll_y;
    editing_->MouseMove(x, y);  // tools off: only the position is kept
    editing_->TrackHoverMarker(y);
    ASSERT_TRUE(editing_->hover().shown) << c.mouse_units;
    EXPECT_EQ(editing_->hover().y, StaffY() + Px(c.v - 3000) + Px(250)) << c.mouse_units;
    EXPECT_EQ(editing_->hover().x, CursorX());
    EXPECT_EQ(editing_->hover().width, Px(7000));
  }
  EXPECT_TRUE(timers_[kTimerHover]);
  // Out of the staff's band, over another column, in lyrics mode or while playing: removed.
  const std::function<void()> leave[] = {
      [&] { editing_->TrackHoverMarker(StaffY() + Px(57000) - view().scroll_y); },
      [&] {
        editing_->MouseMove(render::EventToScreenXY(doc_, view(), kPart1, Column(3)).x - view().scroll_x + 2, 0);
        editing_->TrackHoverMarker(StaffY() - view().scroll_y);
      },
      [&] { editing_->TrackHoverMarker(-1); },
      [&] {
        playing_ = true;
        editing_->TrackHoverMarker(StaffY() - view().scroll_y);
        playing_ = false;
      },
  };
  for (const auto& f : leave) {
    editing_->MouseMove(x, 0);
    editing_->TrackHoverMarker(StaffY() - view().scroll_y);
    ASSERT_TRUE(editing_->hover().shown);
    f();
    EXPECT_FALSE(editing_->hover().shown);
    EXPECT_FALSE(timers_[kTimerHover]);
  }
}

TEST_F(EditingViewTest, HoverTimerHidesWhenThePointerLeftTheView) {
  Open({});
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  editing_->MouseMove(view().cursor_x - view().scroll_x + 2, 0);
  editing_->TrackHoverMarker(StaffY() - view().scroll_y);
  ASSERT_TRUE(editing_->hover().shown);
  editing_->HoverTimer(false, true);  // still over the view
  editing_->HoverTimer(true, false);  // a drag holds the mouse
  EXPECT_TRUE(editing_->hover().shown);
  editing_->HoverTimer(false, false);
  EXPECT_FALSE(editing_->hover().shown);
  EXPECT_FALSE(timers_[kTimerHover]);
}

// The marker is an ellipse drawn white in XOR mode where the layout puts it; the view's paint
// draws it over every fresh picture, and a second drawing gives the picture back.
TEST_F(EditingViewTest, HoverMarkerIsAnInvertingEllipse) {
  Open({});
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  editing_->MouseMove(view().cursor_x - view().scroll_x + 2, 0);
  editing_->TrackHoverMarker(StaffY() + Px(12000) - view().scroll_y);
  const HoverMarker m = editing_->hover();
  ASSERT_TRUE(m.shown);
  platform::RecordingCanvas rec;
  platform::FontLibrary fonts;
  controller_->Paint(rec, *std::make_unique<render::GlyphMetricTable>(), render::DecodeAsciiOnly);
  const auto ellipses = rec.Find(platform::CanvasOp::Ellipse);
  ASSERT_FALSE(ellipses.empty());
  const platform::CanvasRecord& e = *ellipses.back();
  EXPECT_EQ(e.mode, platform::RasterMode::Xor);
  EXPECT_EQ(e.brush.colour, (platform::Rgb{255, 255, 255}));
  EXPECT_EQ(e.rect, (platform::Rect{m.x - view().scroll_x, m.y - view().scroll_y, m.width, m.height}));

  platform::ImageCanvas image(400, 300, fonts, {200, 180, 40});
  const QImage before = image.image().copy();
  editing_->RedrawHoverMarker(image);
  EXPECT_NE(image.image(), before);
  editing_->RedrawHoverMarker(image);
  EXPECT_EQ(image.image(), before);
}

// A click's row enters a note of the staff's kind; the drag of that note starts with the mouse
// held, and the new note sounds on the part's channel.
TEST_F(EditingViewTest, ClickEntryPerStaffKind) {
  const struct {
    uint16_t type;
    int32_t units;  // below the top line
    uint8_t code;
    uint8_t row;
    uint32_t drag;
  } cases[] = {
      {doc::SEC_STAFF_FIVE_LINE, 12000, doc::EV_NOTE, 64, editing::kDragNote},
      {doc::SEC_STAFF_FIVE_LINE, 0, doc::EV_NOTE, 68, editing::kDragNote},
      {doc::SEC_STAFF_PERC_ONE_LINE, 0, doc::EV_NOTE, 68, editing::kDragNote},
      {0x3004, 8000, doc::EV_TAB_NOTE, 0x43, editing::kDragTabNote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    controller_.reset();
    editing_.reset();
    sounded_.clear();
    Open({c.type, "la", "", {}});
    editing_->SetEntryTools(true);
    ClickOnFirstRest(c.units);
    ASSERT_EQ(view().cursor_event, Column(2));
    const doc::StreamView s = doc::EntryStream(doc_, kPart1);
    EXPECT_EQ(s.At(Column(2)), c.code);
    EXPECT_EQ(s.At(Column(2) + 1), c.row);
    EXPECT_EQ(editing_->drag().DragMode, c.drag);
    EXPECT_EQ(editing_->drag().DraggedEvent, Column(2));
    EXPECT_TRUE(captured_);
    if (c.code == doc::EV_NOTE && c.type == doc::SEC_STAFF_FIVE_LINE) {
      ASSERT_EQ(sounded_.size(), 1u);
      EXPECT_EQ(sounded_[0].first, 0);
    }
    editing_->ButtonUp();
    EXPECT_EQ(editing_->drag().DragMode, 0u);
    EXPECT_FALSE(captured_);
  }
}

// A part opens as the import writes it: the key signature before the time signature, or after
// it (twice when the file repeats its key event). The first measure's whole rest is drawn in the
// middle of its column, after the signatures: a click on it enters a note at the key's pitch; a
// click in the column's last quarter belongs to the bar line that closes the measure and enters
// nothing.
TEST_F(EditingViewTest, ClickOnTheFirstMeasureRestAfterKeyAndTime) {
  const struct {
    const char* name;
    Bytes opening;
    int key;  // what the middle line sounds
  } shapes[] = {
      {"key, then time", StreamBuilder().Bar(0).Clef(0).Key(3, 2).Time(4, 4), 70},
      {"time, then the key twice", StreamBuilder().Bar(0).Clef(0).Time(4, 4).Key(3, 2).Key(3, 2), 70},
      {"time alone", StreamBuilder().Bar(0).Clef(0).Time(4, 4), 71},
  };
  const std::u16string_view whole_rest = render::GlyphDefFor(189).glyphs;
  for (const auto& shape : shapes) {
    for (const bool on_rest : {true, false}) {
      SCOPED_TRACE(std::string(shape.name) + (on_rest ? ", on the rest" : ", in the last quarter"));
      controller_.reset();
      editing_.reset();
      sounded_.clear();
      Open({doc::SEC_STAFF_FIVE_LINE, "la", "", StreamBuilder().Raw(shape.opening).R(128).Bar().N(64, 128).Bar().End()});
      editing_->SetEntryTools(true);
      const doc::StreamView s = doc::EntryStream(doc_, kPart1);
      const doc::Pos rest = s.begin() + static_cast<doc::Pos>(shape.opening.size());
      ASSERT_EQ(s.At(rest), doc::EV_REST);
      const doc::Pos bar = doc::SkipEvent(s, doc::SkipEvent(s, rest));
      ASSERT_EQ(s.At(bar), doc::EV_BAR_LINE);
      // Where the cursor shows on the rest's column and on the bar line.
      const auto shown_x = [&](doc::Pos event) {
        controller_->MoveCursorAndFollow(event);
        return view().cursor_view_x - view().scroll_x;
      };
      const int32_t from = shown_x(rest), to = shown_x(bar);
      const int32_t y = StaffY() + Px(12000) - view().scroll_y;
      // The whole rest as drawn.
      render::GlyphMetricTable glyphs;
      platform::RecordingCanvas rec;
      controller_->Paint(rec, glyphs, render::DecodeAsciiOnly);
      const platform::CanvasRecord* drawn = nullptr;
      for (const auto* r : rec.Find(platform::CanvasOp::MusicGlyphs))
        if (r->text == whole_rest && !drawn) drawn = r;
      ASSERT_NE(drawn, nullptr);
      const int32_t rest_x = drawn->at.x + Px(6792) / 2;
      ASSERT_GT(rest_x, from);
      ASSERT_LT(rest_x, to);

      const Bytes before = Stream();
      controller_->MouseDown(on_rest ? rest_x : from + (to - from) * 80 / 100, y, true);
      const doc::StreamView now = doc::EntryStream(doc_, kPart1);
      if (on_rest) {
        EXPECT_EQ(view().cursor_event, rest);
        ASSERT_EQ(now.At(rest), doc::EV_NOTE);
        EXPECT_EQ(now.At(rest + 1), 64);
        EXPECT_EQ(sounded_, (std::vector<std::pair<int, int>>{{0, shape.key}}));
        const auto step = editing::FindColumnStep(now, rest);
        ASSERT_TRUE(step);
        EXPECT_EQ(doc::GetStepLength(now, *step), 32);
      } else {
        EXPECT_EQ(view().cursor_event, bar);
        EXPECT_EQ(Stream(), before);
        EXPECT_TRUE(sounded_.empty());
      }
      controller_->MouseUp();
    }
  }
}

// With the button held after entry, 8 pixels up raise the accidental one step: the step ends
// with a repaint and a position-change notice; movement that changes nothing sends neither.
TEST_F(EditingViewTest, DragStepsEndWithRepaintAndNotice) {
  Open({});
  editing_->SetEntryTools(true);
  ClickOnFirstRest(12000);
  ASSERT_EQ(editing_->drag().DragMode, editing::kDragNote);
  const Bytes entered = Stream();
  const editing::MousePoint anchor = editing_->drag().DragAnchor;
  const int inv = invalidated_, pos = position_changed_;
  editing_->MouseMove(anchor.x, anchor.y - 7);
  EXPECT_EQ(Stream(), entered);
  EXPECT_EQ(position_changed_, pos);
  EXPECT_EQ(invalidated_, inv);
  editing_->MouseMove(anchor.x, anchor.y - 8);
  EXPECT_NE(Stream(), entered);
  EXPECT_EQ(position_changed_, pos + 1);
  EXPECT_GT(invalidated_, inv);
  editing_->ButtonUp();
  const Bytes after = Stream();
  editing_->MouseMove(anchor.x, anchor.y - 40);  // no drag any more: only the hover follows
  EXPECT_EQ(Stream(), after);
}

// The mouse as the window feeds it: a press on a rest, a move with the button held, the
// release, then moves with no button. The release ends the drag and frees the mouse, so the
// next move over the entered note tracks the hover marker and changes nothing; the note has the
// input's quarter value and draws no flag: the paint adds one inverting ellipse over it, the
// marker, which goes when the pointer has left the view.
TEST_F(EditingViewTest, PressMoveReleaseThenTheHoverFollows) {
  const struct {
    const char* name;
    uint8_t button;
    int32_t held_dy;  // pixels moved with the button down
    bool note;        // a note was entered
    uint8_t accidental;
  } cases[] = {
      {"click", kButtonLeft, 0, true, 0},
      {"7 pixels up change nothing", kButtonLeft, -7, true, 0},
      {"8 pixels up: sharp", kButtonLeft, -8, true, doc::ACC_SHARP},
      {"16 pixels down: natural, then flat", kButtonLeft, 16, true, doc::ACC_FLAT},
      {"right button on a rest: the length drag", kButtonRight, -8, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_.reset();
    editing_.reset();
    Open({});
    editing_->SetEntryTools(true);
    const Bytes before = Stream();
    const platform::Point at = FirstRestPoint(12000);
    ClickOnFirstRest(12000, c.button);
    ASSERT_NE(editing_->drag().DragMode, 0u);
    EXPECT_TRUE(captured_);
    if (c.held_dy != 0) controller_->MouseMove(at.x, at.y + c.held_dy);
    controller_->MouseUp();
    EXPECT_EQ(editing_->drag().DragMode, 0u);
    EXPECT_FALSE(captured_);

    const doc::StreamView s = doc::EntryStream(doc_, kPart1);
    ASSERT_EQ(view().cursor_event, Column(2));
    if (c.note) {
      ASSERT_EQ(s.At(Column(2)), doc::EV_NOTE);
      EXPECT_EQ(s.At(Column(2) + 2) & 0x07, c.accidental);
      const auto step = editing::FindColumnStep(s, Column(2));
      ASSERT_TRUE(step);
      EXPECT_EQ(doc::GetStepLength(s, *step), 32);
      EXPECT_EQ(s.At(*step + 3), 0) << "the shown value is the length";
    } else {
      EXPECT_EQ(Stream(), before);
    }

    const Bytes after = Stream();
    controller_->MouseMove(at.x, at.y + 1);
    ASSERT_TRUE(editing_->hover().shown);
    EXPECT_EQ(editing_->hover().x, CursorX());
    EXPECT_EQ(editing_->hover().y, StaffY() + Px(12000 - 3000) + Px(250));
    controller_->MouseMove(at.x, at.y - Px(24000));
    controller_->MouseMove(at.x + 1, at.y + 1);
    EXPECT_EQ(Stream(), after) << "moves without a button only track the marker";
    EXPECT_TRUE(editing_->hover().shown);

    render::GlyphMetricTable glyphs;
    platform::RecordingCanvas rec;
    controller_->Paint(rec, glyphs, render::DecodeAsciiOnly);
    const auto ellipses = rec.Find(platform::CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0]->mode, platform::RasterMode::Xor);
    for (render::GlyphSlot flag = 234; flag <= 243; ++flag) {
      const auto cp = render::GlyphDefFor(flag).glyphs;
      for (const auto& r : rec.records()) EXPECT_FALSE(r.op == platform::CanvasOp::MusicGlyphs && r.text == cp) << flag;
    }

    editing_->HoverTimer(false, false);
    EXPECT_FALSE(editing_->hover().shown);
    EXPECT_FALSE(timers_[kTimerHover]);
    rec.Clear();
    controller_->Paint(rec, glyphs, render::DecodeAsciiOnly);
    EXPECT_EQ(rec.Count(platform::CanvasOp::Ellipse), 0u);
  }
}

// Note entry through the view honours what the entry routines return, the drag to begin and
// the note to sound, after their edits. Run in the order the routines are specified in instead
// (the edits up to the new note, the drag, the sound, then the length), the same clicks leave the
// same document bytes, begin the same drags and send the same MIDI messages in the same order.
class EntryOrderTest : public EditingViewTest {
 protected:
  void SetUp() override {
    options_.SetU32(platform::opt::kMidiOutIndex, 0);
    options_.SetU32(platform::opt::kAudition, 1);
    ASSERT_TRUE(OpenMidiDevices(devices_, options_).output);
  }

  struct Click {
    int32_t units;  // below the top line
    uint8_t button;
  };
  struct Outcome {
    Bytes image;
    std::vector<Bytes> midi;
    std::vector<std::pair<uint32_t, doc::Pos>> drags;  // DragMode and DraggedEvent after each press
  };

  // The specified order: the routine is asked for length -1, which sets nothing, so that its
  // edits, the drag and the sound come first; the length follows. A rest turned into a tuplet
  // group comes before everything.
  void EnterInSpecifiedOrder(const editing::NoteInputState& input, uint8_t button) {
    const editing::NoteCursor cursor{view().current_part_entry, view().cursor_event};
    const doc::UndoCursor at{cursor.entry, cursor.event};
    if (input.tuplet_input && doc::EntryStream(doc_, cursor.entry).At(cursor.event) == doc::EV_REST)
      editing::MakeTupletAtCursor(doc_, at, cursor, input, doc::TupletSpanTable::kB);
    editing_->input().length = -1;
    editing_->NoteEntryClick();
    editing_->input() = input;
    if (button != kButtonLeft) return;
    if (input.tuplet_input) editing::SetTupletNoteLengthAtCursor(doc_, at, cursor, input.length);
    else editing::SetNoteLengthAtCursor(doc_, at, cursor, input.length);
  }

  Outcome Run(uint16_t type, const editing::NoteInputState& input, const std::vector<Click>& clicks, bool view_order) {
    controller_.reset();
    editing_.reset();
    Open({type, "la", "", {}});
    std::vector<int> timers;
    Audition audition(sender_, doc_, options_, {[&](int id, uint32_t) { timers.push_back(id); }, [](int) {}});
    audition_ = &audition;
    device_->ClearMessages();
    editing_->input() = input;
    editing_->SetEntryTools(view_order);
    Outcome out;
    for (const Click& c : clicks) {
      ClickOnFirstRest(c.units, c.button);
      if (!view_order) EnterInSpecifiedOrder(input, c.button);
      out.drags.push_back({editing_->drag().DragMode, editing_->drag().DraggedEvent});
      controller_->MouseUp();
    }
    for (int id : timers) audition.AuditionNoteOff(id);
    audition_ = nullptr;
    out.image.assign(doc_.Bytes().begin(), doc_.Bytes().end());
    for (const auto& m : device_->Messages()) out.midi.push_back(m.bytes);
    return out;
  }

  platform::VirtualClock clock_{true};
  platform::MidiSystem system_{clock_};
  platform::TestMidiDevice& device_ref_ = system_.Add(std::make_unique<platform::TestMidiDevice>(clock_));
  platform::TestMidiDevice* device_ = &device_ref_;
  playback::MidiDevices devices_{system_};
  playback::MidiSender sender_{devices_, doc_};
};

TEST_F(EntryOrderTest, ViewHonouringTheRequestsMatchesTheSpecifiedOrder) {
  editing::NoteInputState sharp;
  sharp.accidental = doc::ACC_SHARP;
  editing::NoteInputState tuplet;
  tuplet.tuplet_input = 1;
  constexpr int kDrumEntry2 = -2;  // the key of the part's drum map entry 2
  const struct {
    const char* name;
    uint16_t type;
    editing::NoteInputState input;
    std::vector<Click> clicks;
    std::vector<std::pair<int, int>> sounded;  // channel and key of each note-on, in order
    uint8_t column_code;                       // what the clicked column starts with at the end
  } cases[] = {
      {"a new note", doc::SEC_STAFF_FIVE_LINE, {}, {{12000, kButtonLeft}}, {{0, 71}}, doc::EV_NOTE},
      {"sharp input", doc::SEC_STAFF_FIVE_LINE, sharp, {{0, kButtonLeft}}, {{0, 78}}, doc::EV_NOTE},
      {"a second row makes a chord", doc::SEC_STAFF_FIVE_LINE, {}, {{12000, kButtonLeft}, {0, kButtonLeft}},
       {{0, 71}, {0, 77}}, doc::EV_NOTE},
      {"the same row again is re-marked, not sounded", doc::SEC_STAFF_FIVE_LINE, {},
       {{12000, kButtonLeft}, {12000, kButtonLeft}}, {{0, 71}}, doc::EV_NOTE},
      {"the right button deletes it", doc::SEC_STAFF_FIVE_LINE, {}, {{12000, kButtonLeft}, {12000, kButtonRight}},
       {{0, 71}}, doc::EV_REST},
      {"one-line percussion", doc::SEC_STAFF_PERC_ONE_LINE, {}, {{0, kButtonLeft}}, {{9, kDrumEntry2}}, doc::EV_NOTE},
      {"tablature sounds nothing", 0x3004, {}, {{8000, kButtonLeft}}, {}, doc::EV_TAB_NOTE},
      {"a tuplet member", doc::SEC_STAFF_FIVE_LINE, tuplet, {{12000, kButtonLeft}}, {{0, 71}}, doc::EV_TUPLET_NOTE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome specified = Run(c.type, c.input, c.clicks, false);
    const Outcome viewed = Run(c.type, c.input, c.clicks, true);
    EXPECT_EQ(viewed.image, specified.image);
    EXPECT_EQ(viewed.midi, specified.midi);
    EXPECT_EQ(viewed.drags, specified.drags);
    EXPECT_NE(viewed.drags.front().first, 0u);
    EXPECT_EQ(doc::EntryStream(doc_, kPart1).At(Column(2)), c.column_code);

    std::vector<std::pair<int, int>> ons;
    int offs = 0;
    for (const Bytes& m : viewed.midi) {
      if (m.size() != 3) continue;
      if ((m[0] & 0xF0) == 0x90 && m[2] != 0) ons.push_back({m[0] & 0x0F, m[1]});
      else if ((m[0] & 0xF0) == 0x80 || (m[0] & 0xF0) == 0x90) ++offs;
    }
    auto expected = c.sounded;
    for (auto& [channel, key] : expected)
      if (key == kDrumEntry2) key = doc::GetDrumMap(doc_, 1)[2];
    EXPECT_EQ(ons, expected);
    EXPECT_EQ(offs, static_cast<int>(ons.size())) << "every auditioned note ends";
  }
}

// The window: Qt's mouse events on the view's client area reach the editing tools through the
// controller, moves without a button included, and the hover timer's question is which window
// lies under the pointer.
class EditingWindowTest : public EditingViewTest {
 protected:
  void Show() {
    widget_ = std::make_unique<ViewWidget>(*controller_, fonts_);
    widget_->SetEditing(editing_.get());
    widget_->resize(600, 400);
    widget_->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    if (widget_) widget_->SetEditing(nullptr);
    widget_.reset();
    EditingViewTest::TearDown();
  }
  void Send(QEvent::Type type, platform::Point p, Qt::MouseButton button, Qt::MouseButtons held) {
    QWidget* client = widget_->viewport();
    const QPointF at(p.x, p.y);
    QMouseEvent e(type, at, client->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(client, &e);
  }
  platform::FontLibrary fonts_;
  std::unique_ptr<ViewWidget> widget_;
};

TEST_F(EditingWindowTest, MouseEventsOnTheClientArea) {
  Open({});
  editing_->SetEntryTools(true);
  Show();
  const platform::Point at = FirstRestPoint(12000);
  Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  const doc::StreamView s = doc::EntryStream(doc_, kPart1);
  ASSERT_EQ(s.At(Column(2)), doc::EV_NOTE);
  EXPECT_EQ(editing_->drag().DragMode, editing::kDragNote);
  Send(QEvent::MouseMove, {at.x, at.y - 8}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(doc::EntryStream(doc_, kPart1).At(Column(2) + 2) & 0x07, doc::ACC_SHARP);
  Send(QEvent::MouseButtonRelease, {at.x, at.y - 8}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(editing_->drag().DragMode, 0u);
  const Bytes after = Stream();
  Send(QEvent::MouseMove, {at.x, at.y + 1}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(editing_->hover().shown);
  Send(QEvent::MouseMove, {at.x, at.y - 30}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(Stream(), after);
  // The middle button is not a click of the view: no cursor move, no entry, no drag.
  controller_->CursorToNextColumn();
  const doc::Pos cursor = view().cursor_event;
  Send(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton);
  EXPECT_EQ(view().cursor_event, cursor);
  EXPECT_EQ(editing_->drag().DragMode, 0u);
  Send(QEvent::MouseButtonRelease, at, Qt::MiddleButton, Qt::NoButton);
  EXPECT_EQ(Stream(), after);
}

TEST_F(EditingWindowTest, PointerInViewIsTheWindowUnderThePointer) {
  Open({});
  Show();
  QWidget cover;  // a window lying over the view's top left corner, as the palette may
  cover.setGeometry(QRect(widget_->viewport()->mapToGlobal(QPoint(0, 0)), QSize(120, 120)));
  cover.show();
  cover.raise();
  QCoreApplication::processEvents();
  const struct {
    const char* name;
    QPoint global;
    bool in;
  } cases[] = {
      {"over the client area", widget_->viewport()->mapToGlobal(QPoint(300, 200)), true},
      {"over a window lying over the view", widget_->viewport()->mapToGlobal(QPoint(60, 60)), false},
      {"over the view's scroll bar", widget_->verticalScrollBar()->mapToGlobal(QPoint(3, 100)), true},
      {"beside the view", widget_->mapToGlobal(QPoint(700, 200)), false},
  };
  for (const auto& c : cases) {
    QCursor::setPos(c.global);
    ASSERT_EQ(QCursor::pos(), c.global) << c.name;
    EXPECT_EQ(widget_->PointerInView(), c.in) << c.name;
  }
}

TEST_F(EditingViewTest, AuditionKeyForPart) {
  Open({doc::SEC_STAFF_PERC_ONE_LINE, "la", "", {}});
  editing_->AuditionKeyForPart(60);  // entry 2 of the drum map
  editing_->AuditionKeyForPart(61);  // not a row of the line
  ASSERT_EQ(sounded_.size(), 1u);
  EXPECT_EQ(sounded_[0], (std::pair<int, int>{9, doc::GetDrumMap(doc_, 1)[2]}));
}

// Lyric text x over a line with a TAB and two-byte characters: the recording canvas measures
// every character half the font height wide.
TEST_F(EditingViewTest, LyricsCaretOverTwoByteCharactersAndTabs) {
  Open({});
  controller_->Dispatch(CMD_TOGGLE_LYRICS_MODE);
  ASSERT_TRUE(editing_->lyrics_mode());
  EXPECT_EQ(editing_->lyrics().line, kLyric);
  const auto b = editing::GetLyricBounds(doc_, kLyric);
  ASSERT_TRUE(b);
  const int32_t w = render::MulDiv(16, view().zoom, 1000) / 2;  // one character
  const doc::Pos third = b->start + 6;  // the syllable of two Shift-JIS characters
  const struct {
    int32_t dx;
    uint32_t offset;
  } cases[] = {{0, 0}, {w - 1, 0}, {w, 2}, {w + 1, 2}, {2 * w, 4}, {10 * w, 4}};  // the TAB ends it
  for (const auto& c : cases) EXPECT_EQ(editing_->LyricsCharOffsetAtX(c.dx, third, 5), c.offset) << c.dx;
  // "la<TAB>": past the a, the TAB is the last character.
  EXPECT_EQ(editing_->LyricsCharOffsetAtX(w + 1, b->start, 3), 1u);
  EXPECT_EQ(editing_->LyricsCharOffsetAtX(5 * w, b->start, 3), 2u);

  // The caret inside the third syllable stands one character right of the syllable's start.
  for (int i = 0; i < 20; ++i) editing_->LyricsCaretLeft();
  ASSERT_EQ(editing_->lyrics().caret, 0u);
  for (int i = 0; i < 7; ++i) editing_->LyricsCaretRight();
  EXPECT_EQ(editing_->lyrics().caret, 8u);
  EXPECT_EQ(render::LocateLyricSyllable(doc_, view(), kLyric, b->start + 8, {}).inside, 2u);
  const int32_t start_x = editing_->lyrics_caret().x;
  editing_->LyricsCaretLeft();
  EXPECT_EQ(editing_->lyrics().caret, 6u);
  EXPECT_EQ(start_x - editing_->lyrics_caret().x, w);
  EXPECT_EQ(editing_->lyrics_caret().page, view().current_page);
}

// Typing in lyrics mode changes the line and keeps the note cursor where it stood; undo goes
// back into lyrics editing at the recorded caret.
TEST_F(EditingViewTest, LyricsTypingUndoAndLeaving) {
  Open({});
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  const doc::Pos cursor = view().cursor_event;
  controller_->Dispatch(CMD_TOGGLE_LYRICS_MODE);
  ASSERT_TRUE(editing_->lyrics_mode());
  const uint32_t caret = editing_->lyrics().caret;
  editing_->LyricsChar('x');
  const auto b = editing::GetLyricBounds(doc_, kLyric);
  ASSERT_TRUE(b);
  EXPECT_EQ(doc_.U8(b->start + caret), 'x');
  EXPECT_EQ(editing_->lyrics().caret, caret + 1);
  // The lyric section lies after the staff: the cursor event stays the same column.
  EXPECT_EQ(view().cursor_event, cursor);
  editing_->LyricsCaretRight();
  controller_->Dispatch(CMD_UNDO);
  EXPECT_TRUE(editing_->lyrics_mode());
  EXPECT_EQ(editing_->lyrics().caret, caret);
  EXPECT_NE(doc_.U8(b->start + caret), 'x');
  EXPECT_EQ(view().cursor_event, cursor);
  // Leaving puts the cursor on the caret's syllable slot.
  controller_->Dispatch(CMD_TOGGLE_LYRICS_MODE);
  EXPECT_FALSE(editing_->lyrics_mode());
  EXPECT_EQ(view().current_part_entry, kPart1);
  EXPECT_EQ(view().cursor_event, cursor);
  // Clicks in lyrics mode place the caret; outside lyrics mode Left moves the cursor again.
  controller_->KeyDown(ViewController::Key::Left, false, false, false);
  EXPECT_NE(view().cursor_event, cursor);
}

TEST_F(EditingViewTest, LyricsCaretIsAnInvertedBoxWithTheInputMethodAtIt) {
  Open({});
  controller_->Dispatch(CMD_TOGGLE_LYRICS_MODE);
  platform::RecordingCanvas rec;
  editing_->PaintOverlays(rec, false);
  const auto boxes = rec.Find(platform::CanvasOp::InvertRect);
  ASSERT_EQ(boxes.size(), 1u);
  const platform::Rect r = boxes[0]->rect;
  EXPECT_EQ(r.x, editing_->lyrics_caret().x - view().scroll_x);
  EXPECT_EQ(r.Bottom(), editing_->lyrics_caret().y - view().scroll_y);
  const int32_t full = r.height * 2;  // insert mode: half the text height
  ASSERT_TRUE(editing_->ime().open);
  EXPECT_EQ(editing_->ime().cursor.x, r.x);
  EXPECT_EQ(editing_->ime().cursor.y, r.Bottom() - full);
  controller_->Dispatch(CMD_TOGGLE_LYRICS_MODE);
  rec.Clear();
  editing_->PaintOverlays(rec, false);
  EXPECT_EQ(rec.Count(platform::CanvasOp::InvertRect), 0u);
  EXPECT_FALSE(editing_->ime().open);
}

// Up and down over a free text of three lines: the caret keeps its x; the first line has no
// line above and the last no line below.
TEST_F(EditingViewTest, TextObjectCaretUpAndDown) {
  Open({doc::SEC_STAFF_FIVE_LINE, "", "abcd\rab\rabcdef", {}});
  options_.SetU32(platform::opt::kInputItemCode, kInputItemText);
  // The cursor on the column of the free text (the first after clef and time).
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  ASSERT_TRUE(editing::FindTextObject(doc_, {kPart1, view().cursor_event}));
  // Caret after "abc" on line 0 (stored bytes: two a character).
  for (int i = 0; i < 3; ++i) editing_->TextObjectCaretRight();
  ASSERT_EQ(editing_->text_object().caret, 6u);
  const struct {
    bool up;
    uint32_t caret;
  } steps[] = {
      {true, 6},     // first line: nothing
      {false, 14},   // line 1 is "ab": its end
      {false, 16 + 4},  // line 2 under x of "ab": after "ab"
      {false, 20},   // last line: nothing
      {true, 14},    // back to line 1's end
      {true, 4},     // line 0 after "ab"
  };
  for (const auto& s : steps) {
    if (s.up) editing_->TextObjectCaretUp();
    else editing_->TextObjectCaretDown();
    EXPECT_EQ(editing_->text_object().caret, s.caret) << s.up;
  }
}

TEST_F(EditingViewTest, TextObjectCaretBarAndInputMethod) {
  Open({doc::SEC_STAFF_FIVE_LINE, "", "ab\rcd", {}});
  controller_->CursorToNextColumn();
  controller_->CursorToNextColumn();
  platform::RecordingCanvas rec;
  // The input item is the cursor: the paint step only resets the input method.
  editing_->PaintOverlays(rec, false);
  EXPECT_EQ(rec.Count(platform::CanvasOp::InvertRect), 0u);
  EXPECT_FALSE(editing_->ime().open);
  options_.SetU32(platform::opt::kInputItemCode, kInputItemText);
  for (int i = 0; i < 4; ++i) editing_->TextObjectCaretRight();  // line 1 after "c"
  const auto font = editing_->LoadTextObjectFont();
  ASSERT_TRUE(font);
  EXPECT_EQ(font->spec.height, render::NudgeToPixels(view(), 12));
  const auto origin = editing_->TextObjectOrigin();
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->y, StaffY() + Px(-12000));
  EXPECT_EQ(origin->x, CursorX());
  editing_->PaintOverlays(rec, false);
  const auto bars = rec.Find(platform::CanvasOp::InvertRect);
  ASSERT_EQ(bars.size(), 1u);
  const int32_t h = font->spec.height;
  const platform::Rect expected{origin->x + h / 2 - view().scroll_x, origin->y - h + h - view().scroll_y,
                                std::max(1, Px(1000)), h};
  EXPECT_EQ(bars[0]->rect, expected);
  ASSERT_TRUE(editing_->ime().open);
  EXPECT_EQ(editing_->ime().cursor, expected);
  EXPECT_EQ(editing_->ime().font, font->spec);
}

}  // namespace
}  // namespace melodar::app
