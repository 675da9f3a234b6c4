// The window as the page's script draws it (web/page.js, its `page` object).
// Every call goes straight to the script; what the user answers comes back
// through the entry points in web_exports.cpp.
#pragma once

#include <string>
#include <string_view>

#include "window/window_controller.h"

namespace kv::web {

class PageView final : public WindowView {
 public:
  void showText(int controlId, const std::string& text) override;
  void showEnabled(int controlId, bool enabled) override;
  void showProgress(bool shown, int percent, const std::string& text) override;
  void showBusy(bool busy) override;
  void showMessage(const std::string& text, const std::string& caption) override;
  void logMessage(const std::string& text, const std::string& caption) override;
  void askToStop(const StopQuestion& question) override;
  void dismissStopQuestion() override;
  void askForFolder(const std::filesystem::path& current) override;
  void focus(int controlId) override;
  void showPortTips(const std::vector<std::string>& tips) override;
  void selectPortRow(int row) override;
  void closeWindow() override;

  // Without Web Serial no port can be chosen or opened: the port list and
  // "Open COM Port" stay disabled whatever the window's state.
  void holdPortsClosed() { portsReachable_ = false; }
  // A box of the page's own, outside the window's rules.
  void tell(std::string_view text);

  // The page's download of the dump just written, with how it compares with
  // the chosen CameraDB.sr; `verdict` is empty when there was none to compare.
  void offerDump(const std::string& verdict);

 private:
  bool portsReachable_ = true;
};

}  // namespace kv::web
