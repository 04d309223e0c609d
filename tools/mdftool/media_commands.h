// The drawing and playing commands (render, play) need Qt and FluidSynth. They live in a module
// beside the tool, loaded only when one of them is chosen, so that every other command starts
// without those libraries.
#pragma once

namespace mdftool {

inline constexpr const char* kRenderUsage =
    "IN.mdf -o OUT.png|.pdf|.svg [--page N] [--zoom 50|100|200] [--print-size PERCENT] [--plain]";
inline constexpr const char* kPlayUsage =
    "IN.mdf [--device NAME] [--wav OUT.wav] [--events OUT.txt] [--from-measure M]";

// The module's file name, found in the tool's own folder, and its one entry point.
inline constexpr const char* kMediaModuleFile = "mdftool-media.so";
inline constexpr const char* kMediaEntryName = "mdftool_media_run";
using MediaEntry = int(const char* command, int argc, const char* const* argv);

}  // namespace mdftool
