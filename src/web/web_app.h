// The page's side of the core: the main window's model, the command runner
// and the progress bar, presented by the page's script (web/page.js). The
// script calls the entry points in web_exports.cpp; this class calls the
// script back for every change the page shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "operations/commands.h"
#include "operations/transfer_estimate.h"
#include "operations/transfer_progress.h"
#include "operations/updater_context.h"
#include "web/serial_link_web.h"
#include "window/window_model.h"

namespace kv::web {

// Where the page puts the files the user chose, and where Dump.txt is written:
// a folder of the browser's in-memory file system.
inline constexpr std::string_view kInputFolder = "/input";

class WebApp final : public WindowPresenter, public TransferProgress {
 public:
  WebApp();
  ~WebApp() override;
  WebApp(const WebApp&) = delete;
  WebApp& operator=(const WebApp&) = delete;

  // The chosen port becomes the list's one entry, selected.
  void choosePort(std::string name);
  // Runs one command to its end; false when it failed or another runs.
  bool run(Command command);
  // Asks the running command to stop at its next safe point.
  void stop();
  // What the page asks before it stops the running command, as the windows
  // ask it; empty while none runs.
  std::string_view stopQuestion() const;
  // After a successful dump with CameraDB.sr chosen: how Dump.txt compares
  // with it, as verify-db says it; empty otherwise.
  const std::string& dumpVerdict() const { return dumpVerdict_; }

  // WindowPresenter
  void fieldTextChanged(int controlId, const std::string& text) override;
  void controlEnabledChanged(int controlId, bool enabled) override;
  void presentMessage(const std::string& text) override;
  void presentOwnedMessage(const std::string& text, const std::string& caption) override;

  // TransferProgress
  void transferStarted(std::size_t total) override;
  void transferAdvanced(std::size_t done) override;
  void transferEnded() override;

 private:
  void compareDump();

  UpdaterContext context_;
  WebSerialLink* link_;  // owned by context_
  WindowModel model_;
  TransferEstimate estimate_;
  std::string dumpVerdict_;
  std::optional<Command> running_;
};

}  // namespace kv::web
