#include "web/web_app.h"

#include <emscripten.h>

#include <filesystem>

#include "image/image_loader.h"
#include "operations/dump_verify.h"
#include "window/control_ids.h"

namespace kv::web {
namespace {

// The page's script shows what the core says (web/page.js, its `page` object).
EM_JS(void, pageFieldText, (int id, const char* text),
      { Module.page.fieldText(id, UTF8ToString(text)); });
EM_JS(void, pageEnabled, (int id, int enabled), { Module.page.enabled(id, enabled != 0); });
EM_ASYNC_JS(void, pageMessage, (const char* text, const char* caption), {
  await Module.page.message(UTF8ToString(text), caption ? UTF8ToString(caption) : null);
});
EM_JS(void, pageProgress, (int shown, int percent, const char* text),
      { Module.page.progress(shown != 0, percent, UTF8ToString(text)); });

}  // namespace

WebApp::WebApp() : context_(std::make_unique<WebSerialLink>()) {
  link_ = static_cast<WebSerialLink*>(context_.link.get());
  context_.folder = kInputFolder;
  context_.folderInMessages = false;
  std::filesystem::create_directories(context_.folder);
  context_.windows.add(kMainWindowCaption, model_);
  context_.progress = this;
  model_.setPresenter(this);
}

WebApp::~WebApp() {
  model_.setPresenter(nullptr);
  context_.progress = nullptr;
  context_.windows.remove(kMainWindowCaption);
}

void WebApp::choosePort(std::string name) {
  link_->setPortName(std::move(name));
  model_.setSelectedPortIndex(0);
}

bool WebApp::run(Command command) {
  if (model_.isBusy()) return false;
  dumpVerdict_.clear();
  context_.stop.clear();
  model_.setBusy(true);
  running_ = command;
  const bool succeeded = runCommand(context_, command);
  running_.reset();
  if (succeeded && command == Command::DumpDatabase) compareDump();
  model_.setBusy(false);
  return succeeded;
}

void WebApp::stop() {
  // As Ctrl+C stops the command line: the operations tell the user what the
  // stop left behind.
  if (model_.isBusy()) context_.stop.request(StopRequest::kFromWindow);
}

std::string_view WebApp::stopQuestion() const {
  return running_ ? kv::stopQuestion(*running_) : std::string_view();
}

void WebApp::compareDump() {
  // The upload image is the process's one buffer for a file's bytes, as the
  // command line's verify-db uses it.
  if (!loadDatabaseImage(context_.image, context_.folder).ok) return;
  const auto comparison = compareDumpWithDatabase(context_.image.contents(), context_.dumpPath(),
                                                  scrambleKeysFrom(context_.keys));
  if (comparison) dumpVerdict_ = describeComparison(*comparison);
}

void WebApp::fieldTextChanged(int controlId, const std::string& text) {
  pageFieldText(controlId, text.c_str());
}

void WebApp::controlEnabledChanged(int controlId, bool enabled) {
  pageEnabled(controlId, enabled ? 1 : 0);
}

void WebApp::presentMessage(const std::string& text) {
  pageMessage(text.c_str(), nullptr);
}

void WebApp::presentOwnedMessage(const std::string& text, const std::string& caption) {
  pageMessage(text.c_str(), caption.c_str());
}

void WebApp::transferStarted(std::size_t total) {
  estimate_.start(total, TransferEstimate::Clock::now());
  pageProgress(1, 0, estimate_.describe(TransferEstimate::Clock::now()).c_str());
}

void WebApp::transferAdvanced(std::size_t done) {
  if (const auto text = estimate_.refresh(done, TransferEstimate::Clock::now()))
    pageProgress(1, estimate_.percent(), text->c_str());
}

void WebApp::transferEnded() {
  pageProgress(0, 0, "");
}

}  // namespace kv::web
