// The two dialogs as data: every control with its ID, kind, text, initial
// state and position in dialog units, listed in creation order, which is also
// the tab order. Front ends build their windows from these tables.
#pragma once

#include <array>
#include <string_view>

#include "res/control_ids.h"

namespace kv::res {

enum class ControlKind {
  DropDownList,  // not editable, vertical scroll bar
  PushButton,
  DefaultPushButton,  // the dialog's OK button, run by Enter
  CancelButton,       // the dialog's cancel button, run by Esc and the close box
  StaticText,
  SunkenStaticText,  // single line, vertically centred
  Icon,
  ProgressBar,  // hidden while no transfer runs
  PathText,     // single line, shortened in the middle when long, whole in its tip
};

struct DialogRect {
  int x, y, width, height;  // dialog units
};

// The labels on either side of the data size field; the command line prints
// them around the number too.
inline constexpr std::string_view kDataSizeLabel = "Update Data Size : ";
inline constexpr std::string_view kDataSizeUnit = "Bytes";

struct ControlTemplate {
  int id;
  ControlKind kind;
  std::string_view text;
  bool enabled;
  DialogRect rect;
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  DialogRect rect;
  std::string_view fontFace;
  int fontPoints;
};

inline constexpr std::string_view kDialogFontFace = "新細明體";
inline constexpr int kDialogFontPoints = 9;

inline constexpr DialogTemplate kMainDialog{102,
                                            "ZO DOZ Orevev Ezurod - Edido Devozo Raduruz",
                                            {0, 0, 301, 265},
                                            kDialogFontFace,
                                            kDialogFontPoints};

inline constexpr std::array<ControlTemplate, 18> kMainDialogControls{{
    {control::kUpdateDatabaseButton,
     ControlKind::DefaultPushButton,
     "Update Camera Database",
     false,
     {21, 89, 142, 23}},
    {control::kExitButton, ControlKind::CancelButton, "EXIT", true, {172, 42, 103, 71}},
    {control::kStaticText, ControlKind::StaticText, kDataSizeLabel, true, {24, 121, 59, 12}},
    {control::kUpdateWaveButton,
     ControlKind::PushButton,
     "Update wave file",
     false,
     {21, 64, 141, 21}},
    {control::kDataSizeField, ControlKind::StaticText, "", true, {86, 121, 39, 12}},
    {control::kStaticText, ControlKind::StaticText, kDataSizeUnit, true, {136, 121, 20, 12}},
    {control::kStatusLine,
     ControlKind::SunkenStaticText,
     "Please choose COM and open COM port",
     true,
     {24, 142, 255, 18}},
    {control::kOpenPortButton, ControlKind::PushButton, "Open COM Port", true, {101, 41, 62, 14}},
    {control::kPortList, ControlKind::DropDownList, "", true, {22, 41, 58, 54}},
    {control::kTestWaveButton, ControlKind::PushButton, "Test wave ", false, {23, 176, 256, 21}},
    {control::kSerialNumberField,
     ControlKind::StaticText,
     "Serial Number :",
     true,
     {22, 11, 122, 8}},
    {control::kDumpButton,
     ControlKind::PushButton,
     "Dump Camera Database For Compare",
     false,
     {23, 210, 256, 21}},
    {control::kDatabaseVersionField,
     ControlKind::StaticText,
     "Database Version :",
     true,
     {171, 11, 121, 8}},
    {control::kFirmwareVersionField,
     ControlKind::StaticText,
     "Firmware Version :",
     true,
     {22, 28, 102, 8}},
    {control::kHardwareVersionField,
     ControlKind::StaticText,
     "Hardware Version :",
     true,
     {171, 28, 104, 8}},
    // Last, so that the controls before it keep their creation and tab order;
    // in the free band between the status line and "Test wave ", as wide as
    // the status line.
    {control::kTransferProgressBar, ControlKind::ProgressBar, "", true, {24, 163, 255, 10}},
    // Below the last button: the folder the files are read from and written
    // to, and the button that chooses another.
    {control::kFolderLine, ControlKind::PathText, "", true, {24, 241, 236, 10}},
    {control::kFolderButton, ControlKind::PushButton, "...", true, {263, 239, 16, 13}},
}};

// A text the program writes into a control after start. The widest of each
// kind must fit as the template's own texts do: the dialog's font is chosen
// for them too.
struct ShownText {
  int id;
  std::string_view text;
};

inline constexpr std::array<ShownText, 6> kMainDialogWidestShownTexts{{
    {control::kSerialNumberField, "Serial Number : 4294967295"},
    {control::kDatabaseVersionField, "Database Version : DB 2026-12-01"},
    {control::kFirmwareVersionField, "Firmware Version : 31.7"},
    {control::kHardwareVersionField, "Hardware Version : 31.7"},
    {control::kDataSizeField, "4194304"},
    {control::kStatusLine, "Device has ended an interrupted upload,please update again ... "},
}};

inline constexpr int kAboutOkButton = 1;

inline constexpr DialogTemplate kAboutDialog{
    100, "關於 Update", {0, 0, 235, 55}, kDialogFontFace, kDialogFontPoints};

inline constexpr std::array<ControlTemplate, 3> kAboutDialogControls{{
    {control::kStaticText, ControlKind::Icon, "", true, {11, 17, 0, 0}},
    {control::kStaticText,
     ControlKind::StaticText,
     "KV Update version 2.1",
     true,
     {40, 10, 119, 8}},
    {kAboutOkButton, ControlKind::DefaultPushButton, "確定", true, {178, 7, 50, 14}},
}};

// String 101: the About entry of the window's menu, and its command ID. The
// Windows build's resource script takes the text from this line.
inline constexpr int kAboutStringId = 101;
inline constexpr std::string_view kAboutMenuText = "關於 Update(&A)...";
inline constexpr int kAboutCommandId = 16;
// A window-menu command's low four bits are the system's own.
inline constexpr int kMenuCommandMask = ~0xF;

inline constexpr int kMainIconId = 128;

// The COM port list shows COM01 to COM99; index 1 (COM02) is selected at start.
inline constexpr int kPortListEntries = 99;
inline constexpr int kInitialPortIndex = 1;

}  // namespace kv::res
