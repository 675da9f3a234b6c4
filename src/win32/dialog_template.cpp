#include "win32/dialog_template.h"

#include <commctrl.h>

#include "win32/wide_text.h"

namespace kv::win32 {
namespace {

// The predefined classes a template names by ordinal.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;
constexpr WORD kOrdinalMark = 0xFFFF;
constexpr WORD kExtendedVersion = 1;

WORD classOrdinal(res::ControlKind kind) {
  switch (kind) {
    case res::ControlKind::DropDownList:
      return kComboBoxClass;
    case res::ControlKind::PushButton:
    case res::ControlKind::DefaultPushButton:
    case res::ControlKind::CancelButton:
      return kButtonClass;
    case res::ControlKind::StaticText:
    case res::ControlKind::SunkenStaticText:
    case res::ControlKind::PathText:
    case res::ControlKind::Icon:
    case res::ControlKind::ProgressBar:  // named, not by ordinal: see below
      return kStaticClass;
  }
  return kStaticClass;
}

}  // namespace

DWORD controlStyle(res::ControlKind kind, bool enabled) {
  DWORD style = WS_CHILD | WS_VISIBLE | (enabled ? 0 : WS_DISABLED);
  switch (kind) {
    case res::ControlKind::DropDownList:
      return style | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    case res::ControlKind::PushButton:
    case res::ControlKind::CancelButton:
      return style | BS_PUSHBUTTON | WS_TABSTOP;
    case res::ControlKind::DefaultPushButton:
      return style | BS_DEFPUSHBUTTON | WS_TABSTOP;
    case res::ControlKind::StaticText:
      return style | SS_LEFT;
    case res::ControlKind::SunkenStaticText:
      // Single line, vertically centred.
      return style | SS_LEFT | SS_SUNKEN | SS_CENTERIMAGE;
    case res::ControlKind::PathText:
      // Shortened in the middle, the last folder kept; SS_NOTIFY for its tip.
      return style | SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX | SS_NOTIFY | SS_CENTERIMAGE;
    case res::ControlKind::Icon:
      return style | SS_ICON;
    case res::ControlKind::ProgressBar:
      // Hidden until a transfer runs.
      return (style & ~static_cast<DWORD>(WS_VISIBLE)) | PBS_SMOOTH;
  }
  return style;
}

void DialogTemplateBuffer::addDword(DWORD value) {
  add(LOWORD(value));
  add(HIWORD(value));
}

void DialogTemplateBuffer::addText(std::string_view utf8) {
  addText(widen(utf8));
}

void DialogTemplateBuffer::addText(std::wstring_view utf16) {
  for (const wchar_t c : utf16) add(static_cast<WORD>(c));
  add(0);
}

void DialogTemplateBuffer::alignToDword() {
  if (words_.size() % 2 != 0) add(0);
}

DialogTemplateBuffer::DialogTemplateBuffer(const res::DialogTemplate& dialog,
                                           std::span<const res::ControlTemplate> controls,
                                           const DialogFont& font, DWORD style, DWORD exStyle) {
  // DLGTEMPLATEEX: version, signature, help ID, styles, count, position.
  add(kExtendedVersion);
  add(kOrdinalMark);
  addDword(0);
  addDword(exStyle);
  addDword(style | DS_SETFONT);
  add(static_cast<WORD>(controls.size()));
  for (const int value : {dialog.rect.x, dialog.rect.y, dialog.rect.width, dialog.rect.height})
    add(static_cast<WORD>(value));
  add(0);  // no menu
  add(0);  // the dialog class
  addText(dialog.caption);
  add(static_cast<WORD>(font.layoutPoints()));
  add(FW_NORMAL);
  add(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, character set
  addText(std::wstring_view(font.face()));

  for (const res::ControlTemplate& control : controls) {
    // DLGITEMTEMPLATEEX, each on a DWORD boundary.
    alignToDword();
    addDword(0);
    addDword(0);
    addDword(controlStyle(control.kind, control.enabled));
    for (const int value :
         {control.rect.x, control.rect.y, control.rect.width, control.rect.height})
      add(static_cast<WORD>(value));
    addDword(static_cast<DWORD>(control.id));
    if (control.kind == res::ControlKind::ProgressBar) {
      // The common controls' classes have no ordinal; they go by name.
      addText("msctls_progress32");
    } else {
      add(kOrdinalMark);
      add(classOrdinal(control.kind));
    }
    if (control.kind == res::ControlKind::Icon) {
      add(kOrdinalMark);
      add(static_cast<WORD>(res::kMainIconId));
    } else {
      addText(control.text);
    }
    add(0);  // no creation data
  }
}

}  // namespace kv::win32
