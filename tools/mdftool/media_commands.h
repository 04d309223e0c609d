// The drawing and playing commands (render, play) need Qt and FluidSynth. They live in a module
// beside the tool, loaded only when one of them is chosen, so that every other command starts
// without those libraries.
#pragma once

namespace mdftool {

inline constexpr const char* kRenderUsage =
    "IN.mdf -o OUT.png|.pdf|.svg [--page N] [--zoom 50|100|200] [--print-size PERCENT] [--plain]";
// What each render option does, printed under its usage.
inline constexpr const char* kRenderOptions =
    "      -o OUT.png             the page view as the window shows it, as an image\n"
    "      -o OUT.pdf             the printed pages, as printing makes them\n"
    "      -o OUT.svg             one printed page, the symbols as outlines\n"
    "      --page N               that page only; without it .png and .svg show page 1, .pdf every page\n"
    "      --zoom 50|100|200      the page view's zoom in percent, 100 without it (.png)\n"
    "      --print-size PERCENT   the print size the pages are laid out for: 50, 75, 87.5, 100, 125, 150 or 200\n"
    "      --plain                the plain view (the staves in one run, no pages) in place of the page view (.png)\n";
inline constexpr const char* kPlayUsage =
    "IN.mdf [--device NAME] [--wav OUT.wav] [--events OUT.txt] [--from-measure M]";

// The module's file name, found in the tool's own folder, and its one entry point.
inline constexpr const char* kMediaModuleFile = "mdftool-media.so";
inline constexpr const char* kMediaEntryName = "mdftool_media_run";
using MediaEntry = int(const char* command, int argc, const char* const* argv);

}  // namespace mdftool
