/*
 * Holds the frame's menu as constant tables, popups pointing to their item arrays, which MainMenu
 * hands out as a span. The tables have static storage, so the span and the texts in it stay valid
 * while the program runs.
 */
#include "app/commands.h"

namespace melodar::app {
namespace {

constexpr MenuItem kFileItems[] = {
    {CMD_OPEN, "ファイルを開く(&O)", false},
    {0, nullptr, false},
    {CMD_IMPORT, "インポート（ファイルの読み込み）(&I)", false},
    {0, nullptr, false},
    {CMD_PAGE_SETUP, "用紙設定(&U)", false},
    {CMD_PRINT, "楽譜印刷(&P)", false},
    {0, nullptr, false},
    {CMD_EXIT, "終了(&X)", false},
};
constexpr MenuItem kSettingsItems[] = {
    {CMD_SOUND_MODULE, "使用音源", false},
    {0, nullptr, false},
    {CMD_MIDI_SETTINGS, "MIDI設定(&M)", false},
};
// The 100% zoom is the one item that starts checked, so it has to agree with the zoom the view
// starts with.
constexpr MenuItem kDisplayItems[] = {
    {CMD_ZOOM_50, "縮小表示(50%)", false},
    {CMD_ZOOM_100, "標準表示(100%)", true},
    {CMD_ZOOM_200, "拡大表示(200%)", false},
    {0, nullptr, false},
    {CMD_PERFORMANCE_PALETTE, "演奏パレット", false},
    {CMD_PERFORMANCE_SCREEN, "演奏画面", false},
};
constexpr MenuItem kHelpItems[] = {
    {CMD_HELP_CONTENTS, "目次", false},
    {0, nullptr, false},
    {CMD_VERSION_INFO, "ﾊﾞｰｼﾞｮﾝ情報", false},
};
constexpr MenuPopup kMenu[] = {
    {"ﾌｧｲﾙ(&F)", kFileItems, false},
    {"設定(&O)", kSettingsItems, false},
    {"画面(&D)", kDisplayItems, false},
    {"ﾍﾙﾌﾟ(&H)", kHelpItems, true},
};

}  // namespace

std::span<const MenuPopup> MainMenu() { return kMenu; }

}  // namespace melodar::app
