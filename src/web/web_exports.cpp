// The entry points the page's script calls (web/page.js). Strings go out as
// pointers to text that stays valid until the next call of the same entry.
#include <emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "image/image_loader.h"
#include "protocol/protocol.h"
#include "res/control_ids.h"
#include "res/dialog_templates.h"
#include "text/messages.h"
#include "web/web_app.h"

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

using Json = nlohmann::ordered_json;

// The dialogs' texts are English but for the About box's caption and button
// and its menu entry, which are Traditional Chinese (their resources are
// marked Chinese, Taiwan): a page in English marks those, so that they are
// read and shown as Chinese.
std::string_view languageOf(std::string_view text) {
  const bool english = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return english ? "" : "zh-Hant";
}

template <typename Controls>
Json dialogJson(const kv::res::DialogTemplate& dialog, const Controls& controls) {
  Json shown = Json::array();
  for (const kv::res::ControlTemplate& control : controls) {
    if (!onThePage(control)) continue;
    shown.push_back({{"id", control.id},
                     {"kind", kindName(control.kind)},
                     {"text", control.text},
                     {"lang", languageOf(control.text)},
                     {"enabled", control.enabled},
                     {"x", control.rect.x},
                     {"y", control.rect.y},
                     {"w", control.rect.width},
                     {"h", control.rect.height}});
  }
  return {{"caption", dialog.caption},
          {"lang", languageOf(dialog.caption)},
          {"width", dialog.rect.width},
          {"height", dialog.rect.height},
          {"controls", std::move(shown)}};
}

// The controls the page draws its own way: the list that names the port the
// browser's chooser gave, the button that needs that chooser first, the bar
// under the status line, and the status line, which a screen reader reads out.
Json pageControlsJson() {
  return {{"portList", kv::control::kPortList},
          {"openPort", kv::control::kOpenPortButton},
          {"progress", kv::control::kTransferProgressBar},
          {"status", kv::control::kStatusLine}};
}

// Every text by its name: the page says nothing in words of its own, and
// fills in a template's {} itself, in order.
Json textsJson() {
  Json texts = Json::object();
  for (const kv::text::NamedText& named : kv::text::catalog())
    texts[std::string(named.name)] = named.text;
  return texts;
}

}  // namespace

extern "C" {

// Both dialogs from res/, the controls the page draws its own way, the wave
// files' names, where the files go, the texts, and the exit token the page sends when it
// is left mid-command: the page builds itself from this.
EMSCRIPTEN_KEEPALIVE const char* kvweb_description() {
  app();  // made first: it makes the folder the page puts the files in
  static std::string json;
  if (!json.empty()) return json.c_str();
  Json waves = Json::array();
  for (const std::string_view name : kv::kWaveFileNames) waves.push_back(name);
  Json exitToken = Json::array();
  for (const kv::Byte byte : kv::token::kExit.bytes()) exitToken.push_back(byte);
  const Json description = {
      {"main", dialogJson(kv::res::kMainDialog, kv::res::kMainDialogControls)},
      {"about", dialogJson(kv::res::kAboutDialog, kv::res::kAboutDialogControls)},
      {"pageControls", pageControlsJson()},
      {"aboutMenu",
       {{"text", kv::res::kAboutMenuText}, {"lang", languageOf(kv::res::kAboutMenuText)}}},
      {"folder", kv::web::kInputFolder},
      {"database", kv::kDatabaseFileName},
      {"dump", kv::text::kDumpFileName},
      {"waves", std::move(waves)},
      {"exitToken", std::move(exitToken)},
      {"texts", textsJson()}};
  // Every text is the program's own UTF-8; a stray byte would still give
  // valid JSON rather than a page that cannot start.
  json = description.dump(-1, ' ', false, Json::error_handler_t::replace);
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
