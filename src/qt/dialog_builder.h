// Builds Qt dialogs from the dialog templates: the dialog font, dialog units
// in pixels, and one widget per template control.
#pragma once

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <string_view>

#include "res/dialog_templates.h"

class QWidget;

namespace kv::ui {

QString toQString(std::string_view text);

// Stand-ins for the dialog font, which few Linux desktops have: its Latin letters are a
// proportional serif and its Chinese a Ming face. AR PL UMing TW has the Ming glyphs but
// fixed-width Latin letters, too wide for the labels ("Update Data Size : " needs 108 of
// 89 pixels), so Latin text takes the serif and only the Chinese texts the Ming face.
inline constexpr const char* kLatinFallbackFace = "DejaVu Serif";
inline constexpr const char* kChineseFallbackFace = "AR PL UMing TW";

// The templates' font, or where it is missing a serif for Latin and a Ming face for Chinese.
QFont dialogFont();

// Dialog units of a font, computed the way the Windows dialog manager does,
// so that the templates' positions keep their proportions.
struct DialogUnits {
  int averageCharWidth = 1;  // pixels per 4 horizontal units
  int charHeight = 1;        // pixels per 8 vertical units

  // From the width of the 52 Latin letters side by side and the font's height.
  static DialogUnits fromMetrics(int alphabetWidth, int charHeight);
  static DialogUnits forFont(const QFont& font);

  int toPixelsX(int units) const;
  int toPixelsY(int units) const;
  QRect toPixels(const res::DialogRect& rect) const;
};

// Creates the widget of one template control inside `dialog`, placed, with its
// text and initial enabled state. Buttons take Enter only as the default
// button; the caller connects them.
QWidget* createControl(const res::ControlTemplate& control, const DialogUnits& units,
                       QWidget& dialog, const QIcon& icon);

}  // namespace kv::ui
