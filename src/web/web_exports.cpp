// The entry points the page's script calls (web/page.js). Strings go out as
// pointers to text that stays valid until the next call of the same entry.
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "image/image_loader.h"
#include "protocol/protocol.h"
#include "res/dialog_templates.h"
#include "web/web_app.h"
#include "res/control_ids.h"

namespace {

kv::web::WebApp& app() {
  static kv::web::WebApp theApp;
  return theApp;
}

const char* kindName(kv::res::ControlKind kind) {
  using kv::res::ControlKind;
  switch (kind) {
    case ControlKind::DropDownList:
      return "list";
    case ControlKind::PushButton:
      return "button";
    case ControlKind::DefaultPushButton:
      return "default";
    case ControlKind::CancelButton:
      return "cancel";
    case ControlKind::StaticText:
      return "text";
    case ControlKind::SunkenStaticText:
      return "sunken";
    case ControlKind::Icon:
      return "icon";
    case ControlKind::ProgressBar:
      return "progress";
    case ControlKind::PathText:
      return "text";
  }
  return "text";
}

// The folder line and its button are about a folder on the user's disk; the
// page has none, and picks its files with its own choosers instead.
bool onThePage(const kv::res::ControlTemplate& control) {
  return control.id != kv::control::kFolderLine && control.id != kv::control::kFolderButton;
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// The dialogs' texts are English but for the About box's caption and button
// and its menu entry, which are Traditional Chinese (their resources are
// marked Chinese, Taiwan): a page in English marks those, so that they are
// read and shown as Chinese.
void appendLanguage(std::string& out, std::string_view text) {
  const bool english = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  out += ",\"lang\":";
  appendJsonString(out, english ? "" : "zh-Hant");
}

template <typename Controls>
void appendDialog(std::string& out, const kv::res::DialogTemplate& dialog,
                  const Controls& controls) {
  out += "{\"caption\":";
  appendJsonString(out, dialog.caption);
  appendLanguage(out, dialog.caption);
  out += ",\"width\":" + std::to_string(dialog.rect.width) +
         ",\"height\":" + std::to_string(dialog.rect.height) + ",\"controls\":[";
  for (const kv::res::ControlTemplate& control : controls) {
    if (!onThePage(control)) continue;
    if (out.back() == '}') out += ',';
    out += "{\"id\":" + std::to_string(control.id) + ",\"kind\":\"" + kindName(control.kind) +
           "\",\"text\":";
    appendJsonString(out, control.text);
    appendLanguage(out, control.text);
    out += ",\"enabled\":" + std::string(control.enabled ? "true" : "false") +
           ",\"x\":" + std::to_string(control.rect.x) + ",\"y\":" + std::to_string(control.rect.y) +
           ",\"w\":" + std::to_string(control.rect.width) +
           ",\"h\":" + std::to_string(control.rect.height) + "}";
  }
  out += "]}";
}

// The controls the page draws its own way: the list that names the port the
// browser's chooser gave, the button that needs that chooser first, and the
// bar under the status line.
void appendPageControls(std::string& out) {
  out += "{\"portList\":" + std::to_string(kv::control::kPortList) +
         ",\"openPort\":" + std::to_string(kv::control::kOpenPortButton) +
         ",\"progress\":" + std::to_string(kv::control::kTransferProgressBar) + "}";
}

}  // namespace

extern "C" {

// Both dialogs from res/, the controls the page draws its own way, the wave
// files' names, where the files go, and the exit token the page sends when it
// is left mid-command: the page builds itself from this.
EMSCRIPTEN_KEEPALIVE const char* kvweb_description() {
  app();  // made first: it makes the folder the page puts the files in
  static std::string json;
  if (!json.empty()) return json.c_str();
  json = "{\"main\":";
  appendDialog(json, kv::res::kMainDialog, kv::res::kMainDialogControls);
  json += ",\"about\":";
  appendDialog(json, kv::res::kAboutDialog, kv::res::kAboutDialogControls);
  json += ",\"pageControls\":";
  appendPageControls(json);
  json += ",\"aboutMenu\":{\"text\":";
  appendJsonString(json, kv::res::kAboutMenuText);
  appendLanguage(json, kv::res::kAboutMenuText);
  json += "}";
  json += ",\"folder\":";
  appendJsonString(json, kv::web::kInputFolder);
  json += ",\"database\":";
  appendJsonString(json, kv::kDatabaseFileName);
  json += ",\"dump\":";
  appendJsonString(json, kv::text::kDumpFileName);
  json += ",\"waves\":[";
  for (const std::string_view name : kv::kWaveFileNames) {
    if (json.back() == '"') json += ',';
    appendJsonString(json, name);
  }
  json += "],\"exitToken\":[";
  for (const kv::Byte byte : kv::token::kExit.bytes()) {
    if (json.back() != '[') json += ',';
    json += std::to_string(byte);
  }
  json += "]}";
  return json.c_str();
}

// Shows the window, once the page has built it from the description;
// `serialReachable` is 0 in a browser without Web Serial.
EMSCRIPTEN_KEEPALIVE void kvweb_attach(int serialReachable) {
  app().attach(serialReachable != 0);
}

EMSCRIPTEN_KEEPALIVE void kvweb_choose_port(const char* label) {
  app().choosePort(label);
}

// The browser's chooser closed without a port.
EMSCRIPTEN_KEEPALIVE void kvweb_port_not_chosen() {
  app().noPortChosen();
}

// The name a chosen file is kept under, empty when the device takes no such
// file.
EMSCRIPTEN_KEEPALIVE const char* kvweb_input_name(const char* chosen) {
  static std::string name;
  name = kv::web::inputFileName(chosen);
  return name.c_str();
}

// What the user did. A press that starts a command suspends until the
// command has ended, so the page calls it async while none runs.
EMSCRIPTEN_KEEPALIVE void kvweb_press(int controlId) {
  app().controller().press(controlId);
}

// The page's Stop button and Esc.
EMSCRIPTEN_KEEPALIVE void kvweb_close_requested() {
  app().controller().closeRequested();
}

EMSCRIPTEN_KEEPALIVE void kvweb_stop_answered(int stop) {
  app().controller().stopAnswered(stop != 0);
}
}
