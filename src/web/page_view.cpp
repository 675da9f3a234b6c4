#include "web/page_view.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "res/control_ids.h"
#include "text/messages.h"

namespace kv::web {
namespace {

EM_JS(void, pageShowText, (int id, const char* text),
      { Module.page.showText(id, UTF8ToString(text)); });
EM_JS(void, pageShowEnabled, (int id, int enabled), { Module.page.showEnabled(id, enabled != 0); });
EM_JS(void, pageShowProgress, (int shown, int percent, const char* text),
      { Module.page.showProgress(shown != 0, percent, UTF8ToString(text)); });
EM_JS(void, pageShowBusy, (int busy), { Module.page.showBusy(busy != 0); });
EM_JS(void, pageShowMessage, (const char* text, const char* caption),
      { Module.page.showMessage(UTF8ToString(text), caption ? UTF8ToString(caption) : null); });
EM_JS(void, pageAskToStop, (const char* question, const char* caption, int stopIsDefault), {
  Module.page.askToStop(UTF8ToString(question), UTF8ToString(caption), stopIsDefault != 0);
});
EM_JS(void, pageDismissStopQuestion, (), { Module.page.dismissStopQuestion(); });
EM_JS(void, pageFocus, (int id), { Module.page.focus(id); });
EM_JS(void, pageSelectPortRow, (int row), { Module.page.selectPortRow(row); });
EM_JS(void, pageCloseWindow, (const char* refused),
      { Module.page.closeWindow(UTF8ToString(refused)); });
EM_JS(void, pageOfferDump, (const char* verdict),
      { Module.page.offerDump(UTF8ToString(verdict)); });

}  // namespace

void PageView::showText(int controlId, const std::string& text) {
  pageShowText(controlId, text.c_str());
}

void PageView::showEnabled(int controlId, bool enabled) {
  if (!portsReachable_ &&
      (controlId == control::kOpenPortButton || controlId == control::kPortList))
    enabled = false;
  pageShowEnabled(controlId, enabled ? 1 : 0);
}

void PageView::showProgress(bool shown, int percent, const std::string& text) {
  pageShowProgress(shown ? 1 : 0, percent, text.c_str());
}

void PageView::showBusy(bool busy) {
  pageShowBusy(busy ? 1 : 0);
}

// The page's box shows a caption line only for the window's own boxes.
void PageView::showMessage(const std::string& text, const std::string& caption) {
  pageShowMessage(text.c_str(), caption.empty() ? nullptr : caption.c_str());
}

// Standard error is the browser's console.
void PageView::logMessage(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
}

void PageView::askToStop(const StopQuestion& question) {
  pageAskToStop(question.text.c_str(), question.caption.c_str(),
                question.defaultAnswer == StopAnswer::Stop ? 1 : 0);
}

void PageView::dismissStopQuestion() {
  pageDismissStopQuestion();
}

// The page has no folder line or folder button: its files are chosen with
// its own choosers.
void PageView::askForFolder(const std::filesystem::path& /*current*/) {}

void PageView::focus(int controlId) {
  pageFocus(controlId);
}

// The browser's chooser named the page's one port; there is nothing to add.
void PageView::showPortTips(const std::vector<std::string>& /*tips*/) {}

void PageView::selectPortRow(int row) {
  pageSelectPortRow(row);
}

// A tab the user opened stays open: the page then says it may be closed.
void PageView::closeWindow() {
  pageCloseWindow(std::string(text::kPageCanBeClosed).c_str());
}

void PageView::tell(std::string_view text) {
  pageShowMessage(std::string(text).c_str(), nullptr);
}

void PageView::offerDump(const std::string& verdict) {
  pageOfferDump(verdict.c_str());
}

}  // namespace kv::web
