// The entry points the page's script calls (web/page.js). Strings go out as
// pointers to text that stays valid until the next call of the same entry.
#include <emscripten.h>

#include <array>
#include <string>
#include <string_view>

#include "image/image_loader.h"
#include "res/dialog_templates.h"
#include "web/web_app.h"

namespace {

struct ButtonCommand {
  int controlId;
  kv::Command command;
};

constexpr std::array<ButtonCommand, 5> kButtonCommands{{
    {kv::control::kOpenPortButton, kv::Command::OpenComPort},
    {kv::control::kTestWaveButton, kv::Command::TestWave},
    {kv::control::kUpdateDatabaseButton, kv::Command::UpdateDatabase},
    {kv::control::kUpdateWaveButton, kv::Command::UpdateWave},
    {kv::control::kDumpButton, kv::Command::DumpDatabase},
}};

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

template <typename Controls>
void appendDialog(std::string& out, const kv::res::DialogTemplate& dialog,
                  const Controls& controls) {
  out += "{\"caption\":";
  appendJsonString(out, dialog.caption);
  out += ",\"width\":" + std::to_string(dialog.rect.width) +
         ",\"height\":" + std::to_string(dialog.rect.height) + ",\"controls\":[";
  for (const kv::res::ControlTemplate& control : controls) {
    if (!onThePage(control)) continue;
    if (out.back() == '}') out += ',';
    out += "{\"id\":" + std::to_string(control.id) + ",\"kind\":\"" + kindName(control.kind) +
           "\",\"text\":";
    appendJsonString(out, control.text);
    out += ",\"enabled\":" + std::string(control.enabled ? "true" : "false") +
           ",\"x\":" + std::to_string(control.rect.x) + ",\"y\":" + std::to_string(control.rect.y) +
           ",\"w\":" + std::to_string(control.rect.width) +
           ",\"h\":" + std::to_string(control.rect.height) + "}";
  }
  out += "]}";
}

}  // namespace

extern "C" {

// Both dialogs from res/, the wave files' names and where the files go: the
// page builds itself from this.
EMSCRIPTEN_KEEPALIVE const char* kvweb_description() {
  app();  // made first: it makes the folder the page puts the files in
  static std::string json;
  if (!json.empty()) return json.c_str();
  json = "{\"main\":";
  appendDialog(json, kv::res::kMainDialog, kv::res::kMainDialogControls);
  json += ",\"about\":";
  appendDialog(json, kv::res::kAboutDialog, kv::res::kAboutDialogControls);
  json += ",\"aboutMenu\":";
  appendJsonString(json, kv::res::kAboutMenuText);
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
  json += "]}";
  return json.c_str();
}

EMSCRIPTEN_KEEPALIVE void kvweb_choose_port(const char* name) {
  app().choosePort(name);
}

// Runs the command of the button `controlId`; 1 when it succeeded. Suspends
// while the command talks to the device, so the page calls it async.
EMSCRIPTEN_KEEPALIVE int kvweb_press(int controlId) {
  for (const ButtonCommand& button : kButtonCommands)
    if (button.controlId == controlId) return app().run(button.command) ? 1 : 0;
  return 0;
}

EMSCRIPTEN_KEEPALIVE void kvweb_stop() {
  app().stop();
}

// The windows' question for the running command, NUL-terminated; empty when
// none runs.
EMSCRIPTEN_KEEPALIVE const char* kvweb_stop_question() {
  static std::string question;
  question = app().stopQuestion();
  return question.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kvweb_dump_verdict() {
  return app().dumpVerdict().c_str();
}
}
