#include "cli/port_run.h"

#include <memory>
#include <optional>
#include <vector>

#include "cli/line_presenter.h"
#include "image/image_loader.h"
#include "operations/dump_verify.h"
#include "operations/work_folder.h"
#include "ports/platform_link.h"
#include "ports/port_names.h"
#include "serial/tracing_link.h"
#include "text/messages.h"
#include "text/utf8_path.h"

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

std::unique_ptr<SerialLink> makeLink(bool trace, std::ostream& traceOut, const StopRequest& stop) {
  std::unique_ptr<SerialLink> link = makePortLink(&stop);
  if (trace) link = std::make_unique<TracingLink>(std::move(link), traceOut);
  return link;
}

}  // namespace

PortName PortChoice::port() const {
  return devicePath.empty() ? comPort(comNumber) : devicePort(devicePath);
}

std::filesystem::path dumpFileFor(const PortChoice& port, std::size_t portCount) {
  if (portCount <= 1) return text::kDumpFileName;
  if (port.devicePath.empty())
    return std::string(kDumpStem) + std::string(kComPrefix) + std::to_string(port.comNumber) +
           std::string(kDumpExtension);
  // The last part of the path as written: "/dev/ttyUSB0/" ends in ttyUSB0 too.
  std::string_view path = port.devicePath;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  std::string last(utf8Of(pathFromUtf8(path).filename()));
  for (char& c : last)
    if (!keptInDumpName(c)) c = kNameStandIn;
  return std::string(kDumpStem) + last + std::string(kDumpExtension);
}

PortOutcome runOnPort(PortRecords& records, const CommandChoice& command, const PortRun& run,
                      bool trace, std::ostream& out, std::ostream& err, Output output) {
  DeviceLine& line = records.line;
  CommandInputs& inputs = records.inputs;
  LinePresenter lines(out, err, output);
  line.link = makeLink(trace, err, line.stop);
  inputs.dumpFile = run.dumpFile;
  const PortName port = run.port.port();
  // Each session has told its outcome by the time it returns: the device is
  // finished with.
  const auto ended = [&](bool succeeded, const std::string& message) {
    return PortOutcome{succeeded, line.stop.requested(),
                       message.empty() ? lines.lastStatus() : message};
  };
  const auto endedBy = [&](const Outcome& outcome) {
    lines.tell(outcome);
    return ended(outcome.succeeded(), outcome.message);
  };
  const auto failed = [&](const std::string& message) {
    lines.tell(message);
    return ended(false, message);
  };

  const CommandOutcome opened =
      runCommand(line, inputs, {Command::OpenComPort, port, std::nullopt, false}, lines);
  if (!opened.succeeded()) return endedBy(opened);
  // The window lets an open without a valid record pass; here every command
  // needs the device's identity, and a script needs to know it has none.
  if (!opened.device) return failed(std::string(text::kNoValidDeviceInfo));
  // The file is checked before the dump, so that a missing one is told at
  // once, not after minutes of dumping.
  if (command.verify) {
    const ImageLoadResult loaded = loadDatabaseImage(inputs.image, inputs.folder);
    if (!loaded.ok) return failed(withFolderLine(loaded.message, inputs));
  }
  if (command.command == Command::OpenComPort) return endedBy(opened);

  const CommandOutcome result =
      runCommand(line, inputs, {command.command, port, opened.device->keys.serial, false}, lines);
  if (!result.succeeded() || !command.verify) return endedBy(result);
  lines.tell(result);

  // The dump decoded with its own session's keys; the comparison uses them too.
  const DumpCheck check = checkDumpAgainstDatabase(inputs, result.device->keys);
  if (!check.comparison) return failed(check.problem);
  std::string verdict = describeComparison(*check.comparison, utf8Of(inputs.dumpFile));
  out << verdict << std::flush;
  while (verdict.ends_with('\n')) verdict.pop_back();
  return ended(check.comparison->allMatch(), verdict);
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
