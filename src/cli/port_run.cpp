#include "cli/port_run.h"

#include <memory>
#include <optional>
#include <vector>

#include "cli/line_presenter.h"
#include "image/image_loader.h"
#include "link/platform_link.h"
#include "link/tracing_link.h"
#include "operations/dump_verify.h"
#include "operations/operation_texts.h"
#include "window/control_ids.h"
#include "window/window_model.h"

namespace kv::cli {
namespace {

std::unique_ptr<SerialLink> makeLink(const PortChoice& port, bool trace, std::ostream& traceOut,
                                     const StopRequest& stop) {
  std::unique_ptr<SerialLink> link =
      port.devicePath.empty() ? makeComPortLink(&stop) : makeDeviceLink(port.devicePath, &stop);
  if (trace) link = std::make_unique<TracingLink>(std::move(link), traceOut);
  return link;
}

// The file is loaded before the dump, so that a missing one is told at once,
// not after minutes of dumping.
std::optional<std::vector<Byte>> loadDatabaseToVerify(UpdaterContext& context,
                                                      WindowServices& window) {
  const ImageLoadResult loaded = loadDatabaseImage(context.image, context.folder);
  if (!loaded.ok) {
    window.showMessage(loaded.message);
    return std::nullopt;
  }
  const ByteSpan contents = context.image.contents();
  return std::vector<Byte>(contents.begin(), contents.end());
}

// Compares the fresh Dump.txt with CameraDB.sr and says how it went.
bool verifyDump(const UpdaterContext& context, ByteSpan database, WindowServices& window,
                std::ostream& out) {
  const auto comparison = compareDumpWithDatabase(database, context.folder / text::kDumpFileName,
                                                  scrambleKeysFrom(context.keys));
  if (!comparison) {
    window.showMessage(text::kDumpFileNotCreated);
    return false;
  }
  out << describeComparison(*comparison) << std::flush;
  return comparison->allMatch();
}

// Passes everything on to the line presenter and keeps the last message box.
class OutcomePresenter final : public WindowPresenter {
 public:
  explicit OutcomePresenter(LinePresenter& lines) : lines_(lines) {}
  void fieldTextChanged(int controlId, const std::string& text) override {
    lines_.fieldTextChanged(controlId, text);
  }
  void controlEnabledChanged(int controlId, bool enabled) override {
    lines_.controlEnabledChanged(controlId, enabled);
  }
  void presentMessage(const std::string& text) override {
    lastMessage = text;
    lines_.presentMessage(text);
  }
  void presentOwnedMessage(const std::string& text, const std::string& caption) override {
    lastMessage = text;
    lines_.presentOwnedMessage(text, caption);
  }
  std::string lastMessage;

 private:
  LinePresenter& lines_;
};

}  // namespace

std::string PortChoice::name() const {
  return devicePath.empty() ? "COM" + std::to_string(comNumber) : devicePath;
}

PortOutcome runOnPort(UpdaterContext& context, const CommandChoice& command, const PortChoice& port,
                      bool trace, std::ostream& out, std::ostream& err, bool terminal) {
  WindowModel window;
  LinePresenter lines(out, err, terminal);
  OutcomePresenter presenter(lines);
  window.setPresenter(&presenter);
  window.setSelectedPortIndex(port.comNumber - 1);

  context.link = makeLink(port, trace, err, context.stop);
  context.windows.add(kMainWindowCaption, window);
  context.progress = &lines;

  bool succeeded = runCommand(context, Command::OpenComPort);
  // The window lets an open without a valid record pass; here every command
  // needs the device's keys, and a script needs to know it has none. This
  // run's only open is the one above, so the flag speaks of it.
  if (succeeded && !context.keysFromDevice) {
    window.showMessage(text::kNoValidDeviceInfo);
    succeeded = false;
  }
  std::optional<std::vector<Byte>> database;
  if (succeeded && command.verify) {
    database = loadDatabaseToVerify(context, window);
    succeeded = database.has_value();
  }
  if (succeeded && command.command != Command::OpenComPort)
    succeeded = runCommand(context, command.command);
  if (succeeded && command.verify) succeeded = verifyDump(context, *database, window, out);
  window.setPresenter(nullptr);
  context.windows.remove(kMainWindowCaption);
  context.progress = nullptr;
  return {succeeded, presenter.lastMessage.empty() ? window.fieldText(control::kStatusLine)
                                                   : presenter.lastMessage};
}

PrefixedLines::~PrefixedLines() {
  writeWholeLines(true);
}

int PrefixedLines::sync() {
  writeWholeLines(false);
  return 0;
}

void PrefixedLines::writeWholeLines(bool all) {
  std::string pending = str();
  std::size_t start = 0;
  std::lock_guard lock(mutex_);
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
    target_ << prefix_ << std::string_view(pending).substr(start, end + 1 - start);
  if (all && start < pending.size()) target_ << prefix_ << pending.substr(start) << '\n';
  target_.flush();
  str(all ? std::string() : pending.substr(start));
}

}  // namespace kv::cli
