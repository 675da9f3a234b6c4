// The font a dialog is made with. The templates ask for a face that a
// Traditional Chinese Windows has and an English one usually lacks; where it
// is missing the font mapper would pick any face, whose wider letters wrap and
// cut the labels. There the dialog draws its texts in the system's message
// font at the template's size, and takes its dialog units from that face at
// the smallest size at which every text fits its control: the layout grows a
// little instead of the texts being cut.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "res/dialog_templates.h"

namespace kv::win32 {

class DialogFont {
 public:
  // The font for `dialog`, whose controls must show their own texts and
  // `shownLater` (what the program writes into them after start) whole.
  static DialogFont choose(const res::DialogTemplate& dialog,
                           std::span<const res::ControlTemplate> controls,
                           std::span<const res::ShownText> shownLater = {});
  ~DialogFont();
  DialogFont(DialogFont&& other) noexcept;
  DialogFont& operator=(DialogFont&& other) noexcept;
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;

  // What goes into the dialog template: the dialog units follow from these.
  const std::wstring& face() const { return face_; }
  int layoutPoints() const { return layoutPoints_; }
  // What the controls draw their texts with.
  int textPoints() const { return textPoints_; }

  // Gives every control of `dialog` the text font where it is smaller than
  // the layout's; call it when the dialog is made. The font lives as long as
  // this object, which must outlive the dialog.
  void applyTo(HWND dialog);

 private:
  DialogFont(std::wstring face, int textPoints, int layoutPoints);

  std::wstring face_;
  int textPoints_;
  int layoutPoints_;
  HFONT textFont_ = nullptr;
};

// Whether a font of this face is installed, not just one the mapper would
// put in its place.
bool fontFaceInstalled(const std::wstring& face);

}  // namespace kv::win32
