#include "cli/cli_app.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

#include "cli/port_run.h"
#include "cli/ports_json.h"
#include "image/image_loader.h"
#include "kv_version.h"
#include "operations/commands.h"
#include "operations/dump_verify.h"
#include "options/program_options.h"
#include "ports/port_listing.h"
#include "ports/port_names.h"
#include "process/stop_signals.h"
#include "res/dialog_templates.h"
#include "serial/tracing_link.h"
#include "text/messages.h"
#include "text/printable_text.h"
#include "text/utf8_path.h"

namespace kv::cli {
namespace {

static_assert(kExitUsage == options::kExitUsage);

constexpr std::string_view kProgram = text::kCommandLineName;

struct CommandName {
  std::string_view name;
  CommandChoice choice;
  std::string_view description;  // lines of at most 58 characters
};

constexpr std::array<CommandName, 6> kCommands{{
    {"open",
     {Command::OpenComPort},
     "put the device into update mode and show its versions\nand serial number"},
    {"test-wave", {Command::TestWave}, "make the device play its wave test"},
    {"update-db", {Command::UpdateDatabase}, "upload CameraDB.sr from the current folder"},
    {"update-wave",
     {Command::UpdateWave},
     "upload the 28 voice prompts (*.wav) from the current\nfolder"},
    {"dump",
     {Command::DumpDatabase},
     "read the device's database back into Dump.txt (of\nseveral ports, each into its own "
     "file; see below)"},
    {"verify-db",
     {Command::DumpDatabase, true},
     "dump, then compare Dump.txt with CameraDB.sr block by\nblock at the positions Dump.txt "
     "shows; succeeds only\nwhen every block matches"},
}};

constexpr const char* kCommandsHeading = "Commands";

// The wave files, a few to a line, as the usage text's last paragraph.
std::string waveFileList() {
  constexpr std::size_t kLineWidth = 78;
  std::string text, line;
  for (const std::string_view name : kWaveFileNames) {
    if (!line.empty() && line.size() + 1 + name.size() > kLineWidth) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "  " : " ") + std::string(name);
  }
  return text + line;
}

std::string usageFooter() {
  return std::string(text::kCliManyPorts) + std::string(stopUsage()) + "\n" +
         std::string(text::kCliWaveFilesHeading) + "\n" + waveFileList();
}

constexpr std::size_t kTableGap = 2;     // after the port column
constexpr std::size_t kResultWidth = 9;  // "stopped" and its gap

// Windows file names ignore case, and the names compared here are ASCII.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto lower = [](const std::filesystem::path& path) {
    std::string name = utf8Of(path);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
  };
  return lower(a) == lower(b);
}

struct Invocation {
  std::vector<PortChoice> ports;  // none given: the window's first choice
  bool trace = false;
  bool listPorts = false;
  bool json = false;
  CommandChoice command;
};

// The ports in the order given, each once.
std::variant<std::vector<PortChoice>, std::string> portsGiven(const CLI::App& app,
                                                             const CLI::Option* com,
                                                             const CLI::Option* device) {
  std::vector<PortChoice> ports;
  for (const auto& [option, value] : options::valuesInOrder(app, {com, device})) {
    PortChoice port;
    if (option == device)
      port.devicePath = value;
    else
      port.comNumber = std::stoi(value);  // checked by its validator
    if (std::find(ports.begin(), ports.end(), port) != ports.end())
      return text::portGivenTwice(port.port().shown);
    ports.push_back(port);
  }
  return ports;
}

// The invocation, or the status to end with: after help, version or wrong usage.
std::variant<Invocation, int> readCommandLine(const std::vector<std::string>& args,
                                              std::ostream& out, std::ostream& err) {
  options::ProgramOptions options(std::string(kProgram), std::string(text::kCliSummary),
                                  KVUPDATE_VERSION);
  CLI::App& app = options.app();
  Invocation invocation;
  // Read back in the order given, --com and --device mixed: see portsGiven.
  std::vector<std::string> comValues, deviceValues;
  CLI::Option* const com =
      app.add_option("--com", comValues,
                     "the port COMN, N from 1 to " + std::to_string(highestComNumber()) +
                                  " (default 2).\n" + std::string(comPortNaming()))
          ->type_name("N")
          ->check(CLI::Range(1, highestComNumber()).description(""));
  CLI::Option* const device =
      app.add_option("--device", deviceValues, "use the serial device PATH instead")
          ->type_name("PATH")
          ->check(options::notEmpty());
  CLI::Option* const trace = app.add_flag(
      "--trace", invocation.trace,
      "write every byte on the line to standard error as a\nhex dump, and the system's error "
      "when the port can not\nbe opened");
  CLI::App* const ports =
      app.add_subcommand("ports", std::string(portListingSummary()))->group(kCommandsHeading);
  ports->add_flag("--json", invocation.json, "print the listing as JSON");
  // The listing opens no port: the port options are refused, wherever given.
  ports->fallthrough();
  for (CLI::Option* const option : {com, device, trace}) ports->excludes(option);
  for (const CommandName& entry : kCommands)
    // Options go before or after the command alike.
    app.add_subcommand(std::string(entry.name), std::string(entry.description))
        ->group(kCommandsHeading)
        ->fallthrough();
  // One command a run: a second command word is an unexpected argument.
  app.require_subcommand(0, 1);
  app.footer(usageFooter());

  if (const auto status = options.parse(args, out, err)) return *status;
  const auto given = portsGiven(app, com, device);
  if (const auto* problem = std::get_if<std::string>(&given)) return options.usageError(err, *problem);
  invocation.ports = std::get<std::vector<PortChoice>>(given);
  if (invocation.ports.empty()) invocation.ports.push_back({res::kInitialPortIndex + 1, {}});
  invocation.listPorts = ports->parsed();
  const auto named = std::find_if(kCommands.begin(), kCommands.end(), [&](const CommandName& entry) {
    return app.got_subcommand(std::string(entry.name));
  });
  if (named == kCommands.end() && !invocation.listPorts)
    return options.usageError(err, text::kNoCommand);
  if (named != kCommands.end()) invocation.command = named->choice;
  return invocation;
}

// Each port's run gets its own name and dump file. Two names of one device are
// refused before any port opens, and so, for a dump, are two ports whose files
// would have one name: two runs on one device would fight over it, two on one
// file would lose a dump.
std::variant<std::vector<PortRun>, std::string> planRuns(const std::vector<PortChoice>& ports,
                                                         const CommandChoice& command) {
  const bool dumps = command.command == Command::DumpDatabase;
  std::vector<PortRun> runs;
  std::vector<std::optional<std::string>> devices;
  for (const PortChoice& port : ports) {
    PortRun run{port, port.port().shown, dumpFileFor(port, ports.size())};
    // Names that lead nowhere yet are left for the open to report.
    const std::optional<std::string> device = deviceIdentity(port.port().path);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (device && devices[i] == device)
        return text::portsOneDevice(runs[i].name, run.name);
      if (dumps && sameFileName(runs[i].dumpFile, run.dumpFile))
        return text::portsOneDumpFile(runs[i].name, run.name, utf8Of(run.dumpFile));
    }
    runs.push_back(std::move(run));
    devices.push_back(device);
  }
  return runs;
}

std::string_view resultWord(const PortOutcome& outcome) {
  if (outcome.succeeded) return text::kResultOk;
  return outcome.stopped ? text::kResultStopped : text::kResultFailed;
}

// One row of the closing table; a message of several lines keeps its further
// lines under the message column.
void tableRow(std::ostream& out, std::size_t portWidth, std::string_view port,
              std::string_view result, std::string_view message) {
  const std::size_t messageColumn = portWidth + kTableGap + kResultWidth;
  out << port << std::string(portWidth + kTableGap - port.size(), ' ') << result
      << std::string(kResultWidth - result.size(), ' ');
  for (std::size_t end; (end = message.find('\n')) != std::string_view::npos;) {
    out << message.substr(0, end) << '\n' << std::string(messageColumn, ' ');
    message.remove_prefix(end + 1);
  }
  out << message << '\n';
}

// Every port at once, each with its own records; lines prefixed by the port,
// then a table of how each went.
bool runOnEveryPort(const std::vector<PortRun>& runs, bool trace, const CommandChoice& command,
                    std::vector<std::unique_ptr<PortRecords>>& records, std::ostream& out,
                    std::ostream& err) {
  std::mutex outMutex, errMutex;
  std::vector<PortOutcome> outcomes(runs.size());
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      workers.emplace_back([&, i] {
        const std::string prefix = runs[i].name + ": ";
        PrefixedLines outLines(out, outMutex, prefix), errLines(err, errMutex, prefix);
        std::ostream portOut(&outLines), portErr(&errLines);
        outcomes[i] = runOnPort(*records[i], command, runs[i], trace, portOut, portErr, Output::Stream);
        if (outcomes[i].stopped && !outcomes[i].succeeded && records[i]->line.stop.claimReport())
          portErr << text::kStopped << std::endl;
      });
    }
  }
  std::size_t width = text::kPortHeading.size();
  for (const PortRun& run : runs) width = std::max(width, run.name.size());
  tableRow(out, width, text::kPortHeading, text::kResultHeading, text::kMessageHeading);
  bool all = true;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    tableRow(out, width, runs[i].name, resultWord(outcomes[i]), outcomes[i].message);
    all = all && outcomes[i].succeeded;
  }
  return all;
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           Output output) {
  const auto parsed = readCommandLine(args, out, err);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Invocation& invocation = std::get<Invocation>(parsed);
  if (invocation.listPorts) {
    const PortListing listing = listPorts();
    out << (invocation.json ? portsJson(listing) : formatListing(listing)) << std::flush;
    return kExitSuccess;
  }

  const CommandChoice& command = invocation.command;
  const auto planned = planRuns(invocation.ports, command);
  if (const auto* problem = std::get_if<std::string>(&planned))
    return options::wrongUsage(err, kProgram, *problem);
  const std::vector<PortRun>& runs = std::get<std::vector<PortRun>>(planned);

  std::vector<std::unique_ptr<PortRecords>> records;
  std::vector<StopRequest*> stops;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    records.push_back(std::make_unique<PortRecords>());
    stops.push_back(&records.back()->line.stop);
  }
  const StopSignals stopSignals(stops);

  bool succeeded;
  StopRequest& firstStop = records[0]->line.stop;
  if (records.size() == 1) {
    succeeded =
        runOnPort(*records[0], command, runs[0], invocation.trace, out, err, output).succeeded;
    // A stop that no command has told of yet (it came between two) is told here.
    if (firstStop.requested() && !succeeded && firstStop.claimReport())
      err << text::kStopped << std::endl;
  } else {
    succeeded = runOnEveryPort(runs, invocation.trace, command, records, out, err);
  }

  if (!succeeded && firstStop.requested()) return exitStatusForStop(firstStop.reason());
  if (!out.flush()) {
    err << text::kCannotWriteOutput << std::endl;
    return kExitFailure;
  }
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace kv::cli
