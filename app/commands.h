// The view's command ids and the frame's menu.
#pragma once

#include <cstdint>
#include <span>

namespace melodar::app {

enum CommandId : int {
  CMD_VERSION_INFO = 1000,
  CMD_EXIT = 1010,
  CMD_PAGE_SETUP = 1013,
  CMD_SAVE = 1015,
  CMD_OPEN = 1016,
  CMD_FILE_SPARE = 1017,
  CMD_WIDTH_50 = 1020,
  CMD_WIDTH_100 = 1021,
  CMD_WIDTH_200 = 1022,
  CMD_ZOOM_50 = 1023,
  CMD_ZOOM_100 = 1024,
  CMD_ZOOM_200 = 1025,
  CMD_ZOOM_MAX = 1026,
  CMD_SPACING_750 = 1031,
  CMD_SPACING_1000 = 1032,
  CMD_SPACING_1250 = 1033,
  CMD_DISPLAY_FLAG_OFF = 1037,
  CMD_DISPLAY_FLAG_ON = 1038,
  CMD_PERFORMANCE_SCREEN = 1040,
  CMD_TONE_WINDOW = 1043,
  CMD_COMMAND_VALUE_FIRST = 1045,
  CMD_COMMAND_VALUE_LAST = 1051,
  CMD_PRINT = 1061,
  CMD_SOUND_MODULE = 1068,
  CMD_RECORDING = 1070,
  CMD_TOGGLE_PAGE_VIEW = 1071,
  CMD_IMPORT = 1072,
  CMD_PRINT_TITLES = 1074,
  CMD_TOGGLE_LYRICS_MODE = 1075,
  CMD_TOGGLE_LAYOUT_MODE = 1076,
  CMD_MIDI_SETTINGS = 1077,
  CMD_UNDO = 1078,
  CMD_REDO = 1079,
  CMD_HELP_CONTENTS = 1080,
  CMD_TOGGLE_1082 = 1082,
  CMD_PERFORMANCE_PALETTE = 1092,
};

struct MenuItem {
  int id;             // 0 for a separator
  const char* text;
  bool checked;       // as the menu starts
};

struct MenuPopup {
  const char* title;
  std::span<const MenuItem> items;
  bool right_aligned;
};

// The frame's menu, popups in order.
std::span<const MenuPopup> MainMenu();

// Items that carry a check mark: zoom, width, spacing, the display flag, the compact screen,
// and the two tool windows while they are open.
constexpr bool IsCheckedItem(int id) {
  return (id >= CMD_WIDTH_50 && id <= CMD_ZOOM_MAX) || (id >= CMD_SPACING_750 && id <= CMD_SPACING_1250) ||
         id == CMD_DISPLAY_FLAG_OFF || id == CMD_DISPLAY_FLAG_ON || id == CMD_TOGGLE_1082 ||
         id == CMD_PERFORMANCE_PALETTE || id == CMD_PERFORMANCE_SCREEN;
}

// The file commands greyed while a score plays.
inline constexpr int kFileCommandsGreyedWhilePlaying[] = {CMD_SAVE, CMD_OPEN, CMD_FILE_SPARE, CMD_IMPORT};

}  // namespace melodar::app
