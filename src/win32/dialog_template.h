// Builds the in-memory dialog template (DLGTEMPLATEEX) that
// DialogBoxIndirectParamW takes, from the dialogs' description in res/, so
// that this window and the Qt one are made from the same tables.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "res/dialog_templates.h"
#include "win32/dialog_font.h"

namespace kv::win32 {

// The window styles of a control of this kind, enabled or not.
DWORD controlStyle(res::ControlKind kind, bool enabled);

class DialogTemplateBuffer {
 public:
  DialogTemplateBuffer(const res::DialogTemplate& dialog,
                       std::span<const res::ControlTemplate> controls, const DialogFont& font,
                       DWORD style, DWORD exStyle);
  // DWORD-aligned, as the dialog manager requires.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void add(WORD word) { words_.push_back(word); }
  void addDword(DWORD value);
  void addText(std::string_view utf8);  // NUL-terminated UTF-16
  void addText(std::wstring_view utf16);
  void alignToDword();

  std::vector<WORD> words_;
};

}  // namespace kv::win32
