// Texts and names of the Qt front end that the dialog templates do not hold.
#pragma once

#include "window/window_texts.h"

namespace kv::ui_text {

// The program's name as the desktop knows it (desktop entry, icon, window class). Untitled
// windows, such as the ownerless message boxes, show it as their caption.
inline constexpr const char* kApplicationName = window_text::kProgramName;

inline constexpr const char* kNoDisplay =
    "kvupdate: no graphical session to show the window in; run it from a desktop, or use "
    "kvupdate-cli on the command line.";

// Stand-ins for the dialog font, which few Linux desktops have: its Latin letters are a
// proportional serif and its Chinese a Ming face. AR PL UMing TW has the Ming glyphs but
// fixed-width Latin letters, too wide for the labels ("Update Data Size : " needs 108 of
// 89 pixels), so Latin text takes the serif and only the Chinese texts the Ming face.
inline constexpr const char* kLatinFallbackFace = "DejaVu Serif";
inline constexpr const char* kChineseFallbackFace = "AR PL UMing TW";

}  // namespace kv::ui_text
