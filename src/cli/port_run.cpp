#include "cli/port_run.h"

#include <memory>
#include <optional>
#include <vector>

#include "cli/line_presenter.h"
#include "image/image_loader.h"
#include "text/printable_text.h"
#include "serial/tracing_link.h"
#include "operations/dump_verify.h"
#include "operations/operation_texts.h"
#include "operations/work_folder.h"
#include "ports/platform_link.h"
#include "ports/port_names.h"
#include "window/control_ids.h"
#include "window/window_model.h"

namespace kv::cli {
namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kDumpStem = "Dump-";
constexpr std::string_view kDumpExtension = ".txt";
constexpr char kNameStandIn = '_';

bool keptInDumpName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::unique_ptr<SerialLink> makeLink(const PortRun& run, bool trace, std::ostream& traceOut,
                                     const StopRequest& stop) {
  std::unique_ptr<SerialLink> link = run.port.devicePath.empty()
                                         ? makeComPortLink(&stop)
                                         : makeDeviceLink(run.port.devicePath, run.name, &stop);
  if (trace) link = std::make_unique<TracingLink>(std::move(link), traceOut);
  return link;
}

// The file is loaded before the dump, so that a missing one is told at once,
// not after minutes of dumping.
std::optional<std::vector<Byte>> loadDatabaseToVerify(UpdaterContext& context,
                                                      WindowServices& window) {
  const ImageLoadResult loaded = loadDatabaseImage(context.image, context.folder);
  if (!loaded.ok) {
    window.showMessage(withFolderLine(loaded.message, context));
    return std::nullopt;
  }
  const ByteSpan contents = context.image.contents();
  return std::vector<Byte>(contents.begin(), contents.end());
}

// Compares this run's fresh dump with CameraDB.sr and says how it went, on
// `out` and in `verdict`.
bool verifyDump(const UpdaterContext& context, ByteSpan database, WindowServices& window,
                std::ostream& out, std::string& verdict) {
  const auto comparison =
      compareDumpWithDatabase(database, context.dumpPath(), scrambleKeysFrom(context.keys));
  if (!comparison) {
    window.showMessage(text::kDumpFileNotCreated);
    return false;
  }
  verdict = describeComparison(*comparison, context.dumpFile.string());
  out << verdict << std::flush;
  while (verdict.ends_with('\n')) verdict.pop_back();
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
  return devicePath.empty() ? std::string(kComPrefix) + std::to_string(comNumber)
                            : printableText(devicePath);
}

std::filesystem::path PortChoice::path() const {
  return devicePath.empty() ? comPortPath(comNumber) : std::filesystem::path(devicePath);
}

std::filesystem::path dumpFileFor(const PortChoice& port, std::size_t portCount) {
  if (portCount <= 1) return text::kDumpFileName;
  if (port.devicePath.empty())
    return std::string(kDumpStem) + std::string(kComPrefix) + std::to_string(port.comNumber) +
           std::string(kDumpExtension);
  // The last part of the path as written: "/dev/ttyUSB0/" ends in ttyUSB0 too.
  std::string_view path = port.devicePath;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::string last(std::filesystem::path(std::string(path)).filename().string());
  for (char& c : last)
    if (!keptInDumpName(c)) c = kNameStandIn;
  return std::string(kDumpStem) + last + std::string(kDumpExtension);
}

PortOutcome runOnPort(UpdaterContext& context, const CommandChoice& command, const PortRun& run,
                      bool trace, std::ostream& out, std::ostream& err, bool terminal) {
  WindowModel window;
  LinePresenter lines(out, err, terminal);
  OutcomePresenter presenter(lines);
  window.setPresenter(&presenter);
  window.setSelectedPortIndex(run.port.comNumber - 1);

  context.link = makeLink(run, trace, err, context.stop);
  context.dumpFile = run.dumpFile;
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
  std::string verdict;
  if (succeeded && command.verify) succeeded = verifyDump(context, *database, window, out, verdict);
  window.setPresenter(nullptr);
  context.windows.remove(kMainWindowCaption);
  context.progress = nullptr;
  if (verdict.empty())
    verdict = presenter.lastMessage.empty() ? window.fieldText(control::kStatusLine)
                                            : presenter.lastMessage;
  return {succeeded, context.stop.requested(), verdict};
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
