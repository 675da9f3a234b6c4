#include "cli/cli_app.h"

#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <variant>

#include "cli/line_presenter.h"
#include "image/image_loader.h"
#include "link/platform_link.h"
#include "link/port_names.h"
#include "link/session_texts.h"
#include "link/stop_signals.h"
#include "link/tracing_link.h"
#include "operations/commands.h"
#include "operations/dump_verify.h"
#include "operations/operation_texts.h"
#include "res/dialog_templates.h"
#include "window/window_model.h"

namespace kv::cli {
namespace {

struct CommandName {
  std::string_view name;
  Command command;
  bool verify = false;  // compare the dump with CameraDB.sr afterwards
};

constexpr std::array<CommandName, 6> kCommands{{
    {"open", Command::OpenComPort},
    {"test-wave", Command::TestWave},
    {"update-db", Command::UpdateDatabase},
    {"update-wave", Command::UpdateWave},
    {"dump", Command::DumpDatabase},
    {"verify-db", Command::DumpDatabase, true},
}};

std::string usage() {
  return std::string(
             "Usage: kvupdate-cli [--com N | --device PATH] [--trace] COMMAND\n"
             "\n"
             "Services the speed-camera detector on a serial port, as the kvupdate window does.\n"
             "\n"
             "Commands:\n"
             "  open         put the device into update mode and show its versions and serial "
             "number\n"
             "  test-wave    make the device play its wave test\n"
             "  update-db    upload CameraDB.sr from the current folder\n"
             "  update-wave  upload the 28 voice prompts (*.wav) from the current folder\n"
             "  dump         read the device's database back into Dump.txt\n"
             "  verify-db    dump, then compare Dump.txt with CameraDB.sr block by block at the\n"
             "               positions Dump.txt shows; succeeds only when every block matches\n"
             "Every command but open first runs open, as a user presses Open COM Port first.\n"
             "\n"
             "Options:\n"
             "  --com N        the port COMN, as in the window's list (default 2).\n") +
         std::string(comPortNaming()) +
         "  --device PATH  use the serial device PATH instead\n"
         "  --trace        write every byte on the line to standard error as a hex dump\n"
         "  --help         show this text\n"
         "\n"
         "Texts the window would show go to standard output, one per line; messages to\n"
         "standard error. Ctrl+C (or closing the terminal, SIGTERM) stops the command\n"
         "safely: a wait or a dump ends with the device out of update mode, an upload at\n"
         "its next block.\n"
         "Exit status: 0 the command succeeded, 1 it failed, 2 wrong usage, 128 + the\n"
         "signal's number when a signal stopped it (130 for Ctrl+C, 129 for a closed\n"
         "terminal or console window).\n";
}

constexpr int kMaxComNumber = res::kPortListEntries;

struct Invocation {
  int comNumber = res::kInitialPortIndex + 1;
  std::string devicePath;
  bool trace = false;
  bool help = false;
  std::optional<CommandName> command;
};

std::optional<CommandName> commandNamed(std::string_view name) {
  for (const CommandName& entry : kCommands)
    if (entry.name == name) return entry;
  return std::nullopt;
}

// Returns the invocation, or an error text for wrong usage.
std::variant<Invocation, std::string> parse(const std::vector<std::string>& args) {
  Invocation invocation;
  bool comGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      invocation.help = true;
    } else if (arg == "--trace") {
      invocation.trace = true;
    } else if (arg == "--com" || arg == "--device") {
      if (i + 1 >= args.size()) return arg + " needs a value";
      const std::string& value = args[++i];
      if (arg == "--device") {
        invocation.devicePath = value;
      } else {
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), invocation.comNumber);
        if (error != std::errc() || end != value.data() + value.size() ||
            invocation.comNumber < 1 || invocation.comNumber > kMaxComNumber)
          return "--com takes a port number from 1 to " + std::to_string(kMaxComNumber);
        comGiven = true;
      }
    } else if (const auto command = commandNamed(arg); command && !invocation.command) {
      invocation.command = command;
    } else {
      return "unexpected argument '" + arg + "'";
    }
  }
  if (comGiven && !invocation.devicePath.empty()) return "give either --com or --device, not both";
  if (!invocation.help && !invocation.command) return "no command given";
  return invocation;
}

std::unique_ptr<SerialLink> makeLink(const Invocation& invocation, std::ostream& traceOut,
                                     const StopRequest& stop) {
  std::unique_ptr<SerialLink> link =
      invocation.devicePath.empty()
          ? makeComPortLink(&stop)
          : makeDeviceLink(std::filesystem::path(invocation.devicePath), &stop);
  if (invocation.trace) link = std::make_unique<TracingLink>(std::move(link), traceOut);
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

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           bool terminal) {
  const auto parsed = parse(args);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    err << "kvupdate-cli: " << *problem << "\n\n" << usage();
    return kExitUsage;
  }
  const Invocation& invocation = std::get<Invocation>(parsed);
  if (invocation.help) {
    out << usage();
    return kExitSuccess;
  }

  WindowModel window;
  LinePresenter presenter(out, err, terminal);
  window.setPresenter(&presenter);
  window.setSelectedPortIndex(invocation.comNumber - 1);

  UpdaterContext context;
  context.link = makeLink(invocation, err, context.stop);
  context.windows.add(kMainWindowCaption, window);
  context.progress = &presenter;
  const StopSignals stopSignals(context.stop);

  // A user opens the port before anything else, so the keys come from the device.
  const CommandName& command = *invocation.command;
  bool succeeded = runCommand(context, Command::OpenComPort);
  std::optional<std::vector<Byte>> database;
  if (succeeded && command.verify) {
    database = loadDatabaseToVerify(context, window);
    succeeded = database.has_value();
  }
  if (succeeded && command.command != Command::OpenComPort)
    succeeded = runCommand(context, command.command);
  if (succeeded && command.verify) succeeded = verifyDump(context, *database, window, out);
  window.setPresenter(nullptr);

  // A stop that no command has told of yet (it came between two) is told here.
  if (context.stop.requested() && !succeeded) {
    if (context.stop.claimReport()) err << text::kStopped << std::endl;
    return exitStatusForStop(context.stop.reason());
  }
  if (!out.flush()) {
    err << "kvupdate-cli: can not write standard output" << std::endl;
    return kExitFailure;
  }
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace kv::cli
