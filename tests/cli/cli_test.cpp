// The command-line front end: its usage, its output and exit status against
// the simulated device, in-process and as the real executable.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "cli/cli_app.h"
#include "cli/line_presenter.h"
#include "cli/port_run.h"
#include "cli/ports_json.h"
#include "image/image_loader.h"
#include "kv_version.h"
#include "ports/port_names.h"
#include "support/line_bytes.h"
#include "support/simulated_device.h"
#include "text/messages.h"

namespace kv::test {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun runCliWith(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = cli::runCli(args, out, err);
  return {status, out.str(), err.str()};
}

// The real executable run by the shell with `arguments`, standard error left
// alone: a crash shows as its status, not as the test's.
CliRun runExecutable(const std::string& environment, const std::string& arguments) {
  const std::string command = environment + " '" KVUPDATE_CLI_PATH "' " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "", ""};
  std::string out;
  std::array<char, 256> chunk;
  while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
    out.append(chunk.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out, ""};
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for the scope's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* previous = std::getenv(name)) previous_ = previous;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// The closing table's row for `port`, padded as the table pads it.
std::string tableRow(std::size_t portWidth, const std::string& port, const std::string& result) {
  return port + std::string(portWidth + 2 - port.size(), ' ') + result +
         std::string(9 - result.size(), ' ');
}

// Runs in a folder of its own, as the tool reads and writes its current directory.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  CliRun runOnDevice(const std::string& command) {
    return runCliWith({"--device", sim.portPath().string(), command});
  }

  SimulatedDevice sim;
  TempFolder folder;

 private:
  std::filesystem::path previous_;
};

// The device takes the exit token when it next reads the line, which may be
// a little after the tool has closed the port.
bool leftUpdateModeSoon(const sim::DeviceSimulator& device) {
  for (int i = 0; i < 500 && device.inUpdateMode(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !device.inUpdateMode();
}

constexpr Byte kDumpFrame[] = {0x5F, 0xB4, 0, 0, 0, 0, 0};

const std::string kOpenOutput =
    "COM opened ....\nFirmware Version : 1.3\nHardware Version : 2.0\nSerial Number : 20261212\n"
    "Database Version : DB 2026-12-01\n";

TEST(CliUsage, WrongUsageExitsWithTwoAndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unexpected argument 'frobnicate'"},
      {{"open", "dump"}, "unexpected argument 'dump'"},
      {{"--com"}, "--com: 1 required N missing"},
      {{"--device", "", "open"}, "--device: needs a value"},
      {{"--com", "0", "open"}, "--com: Value 0 not in range 1 to 99"},
      {{"--com=100", "open"}, "--com: Value 100 not in range 1 to 99"},
      {{"--com", "3x", "open"}, "--com: Value 3x not in range 1 to 99"},
      {{"--com", "3", "--com=3", "open"}, "COM3 is given twice"},
      {{"--json", "open"}, "'--json' is not an option"},
      {{"ports", "open"}, "unexpected argument 'open'"},
      // What the ports listing does not use is refused, not ignored.
      {{"--com", "3", "ports"}, "ports excludes --com"},
      {{"--trace", "ports"}, "ports excludes --trace"},
      {{"open", "f\xE9\x1B[2J"}, "unexpected argument 'f\\xE9\\x1B[2J'"},
  };
  for (const auto& c : cases) {
    const CliRun result = runCliWith(c.args);
    EXPECT_EQ(result.status, cli::kExitUsage);
    // The problem on one line, then where to read more; not the whole help.
    EXPECT_EQ(result.err,
              "kvupdate-cli: " + std::string(c.says) + "\nTry 'kvupdate-cli --help'.\n");
    EXPECT_EQ(result.out, "");
  }
  const CliRun help = runCliWith({"--help"});
  EXPECT_EQ(help.status, cli::kExitSuccess);
  EXPECT_NE(help.out.find("verify-db"), std::string::npos);
  EXPECT_NE(help.out.find("Dump-COM3.txt for --com 3"), std::string::npos);
  // The manual page is made from this text: it names every wave file, in order.
  std::size_t at = 0;
  for (const std::string_view name : kWaveFileNames) {
    at = help.out.find(" " + std::string(name), at);
    EXPECT_NE(at, std::string::npos) << name;
  }
  const CliRun version = runCliWith({"--version"});
  EXPECT_EQ(version.status, cli::kExitSuccess);
  EXPECT_EQ(version.out, "kvupdate-cli " KVUPDATE_VERSION "\n");
}

TEST_F(CliTest, OpenPrintsEveryTextAsTheWindowWouldShowIt) {
  const CliRun result = runOnDevice("open");
  EXPECT_EQ(result.status, cli::kExitSuccess);
  EXPECT_EQ(result.out, kOpenOutput);
  EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, EveryCommandOpensThePortFirst) {
  const CliRun result = runOnDevice("test-wave");
  EXPECT_EQ(result.status, cli::kExitSuccess);
  EXPECT_EQ(result.out, kOpenOutput + "COM opened ....\n Test wave .....\n Test wave over.....\n");
}

TEST_F(CliTest, FailuresExitWithOneAndShowTheirMessage) {
  const std::string missingPath = (folder.path() / "no-such-port").string();
  const CliRun missingPort = runCliWith({"--device", missingPath, "open"});
  EXPECT_EQ(missingPort.status, cli::kExitFailure);
  EXPECT_EQ(missingPort.err,
            "Can not Open " + missingPath + "\n" + std::string(text::kNoSuchPort) + "\n");

  // --trace adds the system's own words for the failure.
  const CliRun traced = runCliWith({"--trace", "--device", missingPath, "open"});
  EXPECT_NE(traced.err.find("port not opened: open " + missingPath + ": No such file or directory"),
            std::string::npos)
      << traced.err;

  const CliRun noFile = runOnDevice("update-db");
  EXPECT_EQ(noFile.status, cli::kExitFailure);
  // The second line says where the file was looked for.
  const std::string folderLine = "Folder : " + std::filesystem::current_path().string() + "\n";
  EXPECT_EQ(noFile.err, "Can not found CameraDB.sr file,please check it ... \n" + folderLine);

  // An empty download would leave the device without a database.
  const std::vector<Byte> stored{1, 2, 3, 4};
  sim.device().setStoredDatabase(stored);
  std::ofstream(std::string(kDatabaseFileName), std::ios::binary).flush();
  const CliRun emptyFile = runOnDevice("update-db");
  EXPECT_EQ(emptyFile.status, cli::kExitFailure);
  EXPECT_EQ(emptyFile.err, std::string(text::kDatabaseTooShort) + "\n" + folderLine);
  EXPECT_EQ(sim.device().storedDatabase(), stored);

  // Without the device's identity no command can go on, open included; the
  // device has left update mode all the same. A record behind a late entry
  // reply is out of step: its keys would scramble an upload wrongly.
  for (const sim::Fault fault :
       {sim::Fault::InvalidRecord, sim::Fault::CutRecord, sim::Fault::LateEntryReply}) {
    sim.device().setFaults({fault});
    for (const char* command : {"open", "dump"}) {
      SCOPED_TRACE(command);
      const CliRun noInfo = runOnDevice(command);
      EXPECT_EQ(noInfo.status, cli::kExitFailure);
      EXPECT_EQ(noInfo.err, std::string(text::kNoValidDeviceInfo) + "\n");
      EXPECT_TRUE(leftUpdateModeSoon(sim.device()));
    }
  }

  // A record cut short, then the version, a position sentence and the done
  // token, which together fill the record's length: an identity-keyed
  // database would be scrambled with the stitched bytes' keys.
  std::vector<Byte> tail(16, 0);
  const std::string version = "DB 2026-12-01";
  std::copy(version.begin(), version.end(), tail.begin());
  const std::string sentence =
      "$GPRMC,120000.00,A,2502.0000,N,12130.0000,E,0.0,0.0,121226,,,A*6C\r\n$G";
  tail.insert(tail.end(), sentence.begin(), sentence.end());
  tail.insert(tail.end(), token::kDone.bytes().begin(), token::kDone.bytes().end());
  sim.device().setCutRecord({20, std::chrono::milliseconds(150), tail});
  sim.device().setFaults({sim::Fault::CutRecord});
  std::vector<Byte> identityKeyed(16 * 8, 0x33);
  identityKeyed[14] = 0x6A;
  std::ofstream("CameraDB.sr", std::ios::binary)
      .write(reinterpret_cast<const char*>(identityKeyed.data()),
             static_cast<std::streamsize>(identityKeyed.size()));
  for (const char* command : {"open", "update-db"}) {
    SCOPED_TRACE(command);
    const CliRun cut = runOnDevice(command);
    EXPECT_EQ(cut.status, cli::kExitFailure);
    EXPECT_EQ(cut.out, "COM opened ....\n");
    EXPECT_EQ(cut.err, std::string(text::kNoValidDeviceInfo) + "\n");
    EXPECT_EQ(sim.device().storedDatabase(), stored);
  }

  sim.device().setFaults({sim::Fault::NoEntryReply});
  const CliRun refused = runOnDevice("open");
  EXPECT_EQ(refused.status, cli::kExitFailure);
  EXPECT_EQ(refused.err, "Device can not into update mode,please try again.\n");
}

// A folder's name reaches the terminal only as printable text: bytes that are
// not UTF-8 and control characters escaped, any valid name as it is.
TEST_F(CliTest, FolderLineShowsTheFolderPrintable) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"f\xE9\x1B[31mX", "f\\xE9\\x1B[31mX"},
      {"title \x1B]0;pwned\x07 bell", "title \\x1B]0;pwned\\x07 bell"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\xE6\xB8\xAC\xE8\xA9\xA6", "\xE6\xB8\xAC\xE8\xA9\xA6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::filesystem::path inside = folder.path() / c.name;
    std::filesystem::create_directory(inside);
    std::filesystem::current_path(inside);
    const CliRun result = runOnDevice("update-db");
    EXPECT_EQ(result.status, cli::kExitFailure);
    EXPECT_EQ(result.err, std::string(text::kDatabaseNotFound) + "\n" +
                              text::workFolder(folder.path().string() + "/" + c.shown) + "\n");
  }
}

// verify-db proves the device holds the file: every byte at the positions
// Dump.txt shows, the trailing part block included, and as many blocks.
TEST_F(CliTest, VerifyDbComparesTheDumpWithTheFile) {
  std::vector<char> uploaded(16 * 50 + 4);
  std::mt19937 random(11);
  for (char& c : uploaded) c = static_cast<char>(random());
  const auto writeDatabase = [](const std::vector<char>& bytes) {
    std::ofstream("CameraDB.sr", std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  writeDatabase(uploaded);
  ASSERT_EQ(runOnDevice("update-db").status, cli::kExitSuccess);

  const auto changed = [&uploaded](std::size_t offset) {
    std::vector<char> bytes = uploaded;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<char> file;
    int status;
    const char* says;
  } cases[] = {
      {"the uploaded file", uploaded, cli::kExitSuccess, "Matching blocks : 51 of 51\n"},
      {"a whole block changed", changed(16 * 7 + 3), cli::kExitFailure,
       "Matching blocks : 50 of 51\nFirst difference : block 7, byte 3"},
      {"the part block changed", changed(16 * 50), cli::kExitFailure,
       "Matching blocks : 50 of 51\nFirst difference : block 50, byte 0"},
      {"a shorter file", std::vector<char>(uploaded.begin(), uploaded.begin() + 17),
       cli::kExitFailure, "Matching blocks : 1 of 2\nDump.txt holds 51 blocks, CameraDB.sr 2\n"},
      {"an empty file",
       {},
       cli::kExitFailure,
       "Matching blocks : 0 of 0\nDump.txt holds 51 blocks, CameraDB.sr 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase(c.file);
    const CliRun verified = runOnDevice("verify-db");
    EXPECT_EQ(verified.status, c.status);
    EXPECT_NE(verified.out.find(c.says), std::string::npos) << verified.out;
  }

  // The file is read before the dump: a missing one is told before any dump frame.
  std::filesystem::remove("CameraDB.sr");
  sim.device().clearTranscript();
  const CliRun missing = runOnDevice("verify-db");
  EXPECT_EQ(missing.status, cli::kExitFailure);
  EXPECT_EQ(missing.err, "Can not found CameraDB.sr file,please check it ... \nFolder : " +
                             std::filesystem::current_path().string() + "\n");
  const std::vector<Byte> sent = sim.device().bytesFromTool();
  EXPECT_EQ(std::search(sent.begin(), sent.end(), std::begin(kDumpFrame), std::end(kDumpFrame)),
            sent.end());
}

// ports lists the entries of the ports folder named by the environment, the
// same in text and in JSON.
TEST_F(CliTest, PortsListsTheFolderAsTextAndAsJson) {
  const std::filesystem::path ports = sim.portsFolder();
  std::filesystem::create_symlink(folder.path() / "unplugged", ports / "COM4");
  std::ofstream(ports / "COM5") << "not a port";
  const char* previous = std::getenv("KVUPDATE_PORTS");
  const std::string kept = previous ? previous : "";
  setenv("KVUPDATE_PORTS", ports.c_str(), 1);
  const CliRun text = runCliWith({"ports"});
  const CliRun json = runCliWith({"ports", "--json"});
  if (previous)
    setenv("KVUPDATE_PORTS", kept.c_str(), 1);
  else
    unsetenv("KVUPDATE_PORTS");

  EXPECT_EQ(text.status, cli::kExitSuccess);
  const std::string served = "COM3 -> " + std::filesystem::read_symlink(sim.portPath()).string() +
                             "  pseudo-terminal served by ";
  for (const std::string& line :
       {served, "COM4 -> " + (folder.path() / "unplugged").string() + "  stale: the node is gone\n",
        "COM5 -> " + (ports / "COM5").string() + "  not a serial port: a regular file\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin:\n" << text.out;

  ASSERT_EQ(json.status, cli::kExitSuccess);
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["portsFolder"], ports.string());
  std::map<int, std::string> states;
  for (const auto& port : document["ports"])
    if (!port["com"].is_null()) states[port["com"].get<int>()] = port["state"];
  EXPECT_EQ(states[3], "usable");
  EXPECT_EQ(states[4], "stale");
  EXPECT_EQ(states[5], "not-serial");
}

// A listing as Windows makes it: no ports folder, each port with the name
// Device Manager shows, a Bluetooth port with its way and paired device.
TEST(PortsJson, WindowsPortsCarryTheirNamesAndBluetoothWayWithoutAFolder) {
  const auto bluetooth = [](const char* name, BluetoothDirection direction, const char* address) {
    SerialDevice device;
    device.kind = SerialDeviceKind::Bluetooth;
    device.friendlyName = name;
    device.direction = direction;
    device.bluetoothAddress = address;
    return device;
  };
  PortListing listing;
  listing.ports.resize(3);
  listing.ports[0].comNumber = 1;
  listing.ports[1].comNumber = 5;
  listing.ports[1].device = bluetooth("Standard Serial over Bluetooth link (COM5)",
                                      BluetoothDirection::Outgoing, "00:11:22:33:44:55");
  listing.ports[2].comNumber = 6;
  listing.ports[2].device =
      bluetooth("Standard Serial over Bluetooth link (COM6)", BluetoothDirection::Incoming, "");

  const auto document = nlohmann::json::parse(cli::portsJson(listing));
  EXPECT_FALSE(document.contains("portsFolder"));
  EXPECT_FALSE(document.contains("portsFolderState"));
  const auto& ports = document["ports"];
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_FALSE(ports[0].contains("friendlyName"));
  EXPECT_FALSE(ports[0].contains("outgoing"));
  EXPECT_EQ(ports[1]["friendlyName"], "Standard Serial over Bluetooth link (COM5)");
  EXPECT_EQ(ports[1]["bluetoothAddress"], "00:11:22:33:44:55");
  EXPECT_EQ(ports[1]["outgoing"], true);
  EXPECT_EQ(ports[2]["outgoing"], false);
  EXPECT_FALSE(ports[2].contains("bluetoothAddress"));
}

TEST(LinePresenter, TerminalShowsTransferStatusOnOneBarLine) {
  std::ostringstream out, err;
  cli::LinePresenter presenter(out, err, cli::Output::Terminal);
  presenter.show(Shown::DataSize, "65543");
  presenter.transferStarted(4);
  presenter.show(Shown::Status, "2 page");
  presenter.transferAdvanced(4);
  presenter.transferEnded();
  presenter.show(Shown::Status, "Camera DataBase file update successful");
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("Update Data Size : 65543 Bytes\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r[##############################] 100%  2 page"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("\n2 page\n"), std::string::npos) << "page texts stay on the bar line";
  EXPECT_TRUE(text.ends_with("\nCamera DataBase file update successful\n"));
}

// A stream that counts how often it is written out.
class CountingBuffer final : public std::stringbuf {
 public:
  int flushes = 0;

 protected:
  int sync() override {
    ++flushes;
    return 0;
  }
};

// A file or pipe gets every page's line, in order, but written out about once a
// second; what was shown is out before a message follows it.
TEST(LinePresenter, StreamGetsEveryPageLineInFewWrites) {
  CountingBuffer outBuffer;
  std::ostream out(&outBuffer);
  std::ostringstream err;
  cli::LinePresenter presenter(out, err, cli::Output::Stream);
  constexpr int kPages = 1000;
  std::string expected;
  presenter.transferStarted(kPages);
  for (int page = 0; page < kPages; ++page) {
    presenter.show(Shown::Status, std::to_string(page) + " page");
    presenter.transferAdvanced(static_cast<std::size_t>(page + 1));
    expected += std::to_string(page) + " page\n";
  }
  EXPECT_EQ(outBuffer.str(), expected) << "every page line, each once";
  const int flushes = outBuffer.flushes;
  EXPECT_LT(flushes, kPages / 100);
  presenter.tell("Device disconnected,please check it and try again.");
  EXPECT_GT(outBuffer.flushes, flushes) << "the page lines go out before the message";
  presenter.transferEnded();
}

// What a terminal that knows no escape sequences shows of `bytes`: a carriage
// return goes back to the line's start, characters overwrite what is there.
// Trailing spaces are dropped.
std::vector<std::string> plainScreen(std::string_view bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size())
        line[column] = c;
      else
        line += c;
      ++column;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

// A console that refuses escape sequences shows them as "←[K": the bar is
// redrawn over itself with spaces, and cleared with them before a line.
TEST(LinePresenter, ConsoleWithoutEscapesGetsTheBarRedrawnWithSpaces) {
  std::ostringstream out, err;
  cli::LinePresenter presenter(out, err, cli::Output::TerminalWithoutEscapes);
  presenter.transferStarted(4);
  presenter.show(Shown::Status, "a status text longer than the next one");
  presenter.transferAdvanced(4);
  presenter.show(Shown::SerialNumber, "1234");
  presenter.show(Shown::Status, "2 page");
  presenter.transferEnded();
  const std::string text = out.str();
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  const std::vector<std::string> screen = plainScreen(text);
  ASSERT_EQ(screen.size(), 3u) << text;
  EXPECT_EQ(screen[0], "1234");
  EXPECT_TRUE(screen[1].starts_with("[##############################] 100%")) << screen[1];
  EXPECT_TRUE(screen[1].ends_with("  2 page")) << screen[1];
  EXPECT_EQ(screen[2], "");
}

TEST(CliExecutable, OpensTheComPortNamedInThePortsFolder) {
  SimulatedDevice sim;
  const CliRun run =
      runExecutable("KVUPDATE_PORTS='" + sim.portsFolder().string() + "'",
                    "--com " + std::to_string(SimulatedDevice::kComNumber) + " open");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kOpenOutput);
}

// A ports folder named in Latin-1, and a link in it to a target so named:
// the listing shows them escaped, as JSON and as text, and never aborts.
TEST_F(CliTest, PortsShowsNamesThatAreNotUtf8Escaped) {
  const std::filesystem::path ports = folder.path() / "ports-\xE9t\xE9";
  std::filesystem::create_directory(ports);
  std::filesystem::create_symlink(sim.device().devicePath(), ports / "COM3");
  std::filesystem::create_symlink(folder.path() / "gone-\xE9", ports / "COM4");
  const std::string environment = "KVUPDATE_PORTS='" + ports.string() + "'";
  const std::string shownFolder = folder.path().string() + "/ports-\\xE9t\\xE9";

  const CliRun json = runExecutable(environment, "ports --json");
  ASSERT_EQ(json.status, cli::kExitSuccess);
  const auto document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["portsFolder"], shownFolder);
  std::map<int, nlohmann::json> byCom;
  for (const auto& port : document["ports"])
    if (!port["com"].is_null()) byCom[port["com"].get<int>()] = port;
  EXPECT_EQ(byCom[3]["state"], "usable");
  EXPECT_EQ(byCom[3]["entry"], shownFolder + "/COM3");
  EXPECT_EQ(byCom[4]["state"], "stale");
  EXPECT_EQ(byCom[4]["node"], folder.path().string() + "/gone-\\xE9");

  const CliRun text = runExecutable(environment, "ports");
  EXPECT_EQ(text.status, cli::kExitSuccess);
  EXPECT_NE(text.out.find("COM4 -> " + folder.path().string() + "/gone-\\xE9  stale"),
            std::string::npos)
      << text.out;
}

TEST(CliDumpFiles, EachOfSeveralPortsIsNamedAfterItsPort) {
  const struct {
    cli::PortChoice port;
    std::size_t portCount;
    const char* file;
  } cases[] = {
      {{3, ""}, 1, "Dump.txt"},
      {{0, "/dev/ttyUSB0"}, 1, "Dump.txt"},
      {{3, ""}, 2, "Dump-COM3.txt"},
      {{0, "/dev/ttyUSB0"}, 3, "Dump-ttyUSB0.txt"},
      {{0, "/dev/rfcomm0/"}, 2, "Dump-rfcomm0.txt"},
      {{0, "rfcomm0"}, 2, "Dump-rfcomm0.txt"},
      {{0, "/dev/serial/by-id/usb-FTDI:1.0 port0"}, 2, "Dump-usb-FTDI_1.0_port0.txt"},
      {{0, "ports/Ger\xC3\xA4t*"}, 2, "Dump-Ger__t_.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cli::dumpFileFor(c.port, c.portCount), c.file) << c.port.devicePath;
}

// A shelf of devices updated at once: one session per port, each line
// prefixed by its port, a table at the end, success only when every port
// succeeded. Nothing is shared between ports but the input file.
TEST(CliManyPorts, UpdatesEveryDeviceAtOnceAndTellsEach) {
  SimulatedDevice first, second, faulty;
  faulty.device().setFaults({sim::Fault::NoEntryReply});
  TempFolder folder;
  std::vector<Byte> database(64 * 20 + 3);
  for (std::size_t i = 0; i < database.size(); ++i) database[i] = static_cast<Byte>(i * 13);
  std::ofstream(folder.path() / "CameraDB.sr", std::ios::binary)
      .write(reinterpret_cast<const char*>(database.data()),
             static_cast<std::streamsize>(database.size()));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::string a = first.portPath().string(), b = second.portPath().string(),
                    c = faulty.portPath().string();
  const CliRun run = runCliWith({"--device", a, "--device", b, "--device", c, "update-db"});
  std::filesystem::current_path(previous);

  EXPECT_EQ(run.status, cli::kExitFailure);
  std::istringstream lines(run.out);
  std::vector<std::string> tableRows;
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Port ", 0) == 0) inTable = true;
    if (inTable) {
      tableRows.push_back(line);
    } else {
      EXPECT_TRUE(line.rfind(a + ": ", 0) == 0 || line.rfind(b + ": ", 0) == 0 ||
                  line.rfind(c + ": ", 0) == 0)
          << line;
    }
  }
  const auto rowFor = [&tableRows](const std::string& port) {
    for (const std::string& row : tableRows)
      if (row.rfind(port + " ", 0) == 0) return row;
    return std::string();
  };
  EXPECT_EQ(tableRows.size(), 4u);
  EXPECT_NE(rowFor(a).find("ok       Camera DataBase file update successful"), std::string::npos);
  EXPECT_NE(rowFor(b).find("ok       Camera DataBase file update successful"), std::string::npos);
  EXPECT_NE(rowFor(c).find("failed   Device can not into update mode,please try again."),
            std::string::npos);
  EXPECT_NE(run.out.find(a + ": Camera DataBase file update successful\n"), std::string::npos);
  EXPECT_NE(run.err.find(c + ": Device can not into update mode,please try again.\n"),
            std::string::npos);
  EXPECT_EQ(first.device().storedDatabase().size(), database.size());
  EXPECT_EQ(second.device().storedDatabase().size(), database.size());
  EXPECT_TRUE(faulty.device().storedDatabase().empty());
}

// Three devices holding different databases of one size, dumped and
// verified at once, a few times over: each port's dump goes to its own file
// and equals that device's dump alone, and only the device that holds
// CameraDB.sr verifies, every time.
TEST_F(CliTest, ManyPortsDumpIntoFilesOfTheirOwnAndVerifyTheirOwnDevice) {
  SimulatedDevice second, third;
  std::vector<char> database(16 * 300 + 7);
  std::mt19937 random(5);
  for (char& c : database) c = static_cast<char>(random());
  std::ofstream("CameraDB.sr", std::ios::binary)
      .write(database.data(), static_cast<std::streamsize>(database.size()));
  ASSERT_EQ(runOnDevice("update-db").status, cli::kExitSuccess);
  const std::vector<Byte> stored = sim.device().storedDatabase();
  const std::size_t changedBlocks[] = {100, 250};
  SimulatedDevice* others[] = {&second, &third};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<Byte> changed = stored;
    changed[16 * changedBlocks[i]] ^= 0x5A;
    others[i]->device().setStoredDatabase(changed);
  }

  std::vector<std::string> args, paths, alone, files;
  std::size_t width = 0;
  for (SimulatedDevice* device : {&sim, &second, &third}) {
    const std::string path = device->device().devicePath();
    ASSERT_EQ(runCliWith({"--device", path, "dump"}).status, cli::kExitSuccess);
    alone.push_back(readFile("Dump.txt"));
    files.push_back("Dump-" + std::filesystem::path(path).filename().string() + ".txt");
    paths.push_back(path);
    args.insert(args.end(), {"--device", path});
    width = std::max(width, path.size());
  }
  std::filesystem::remove("Dump.txt");
  ASSERT_NE(alone[0], alone[1]);
  ASSERT_NE(alone[0], alone[2]);

  const std::string blocks = std::to_string(database.size() / 16 + 1);
  const std::string messageColumn(width + 2 + 9, ' ');
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string& file : files) std::filesystem::remove(file);
    std::vector<std::string> dump = args;
    dump.push_back("dump");
    const CliRun dumped = runCliWith(dump);
    EXPECT_EQ(dumped.status, cli::kExitSuccess);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(readFile(files[i]), alone[i]) << i;
      // Its message names the port's own file, in the table and on standard error.
      const std::string done = "Dump into ' " + files[i] + " ' successfull\n";
      EXPECT_NE(dumped.out.find(tableRow(width, paths[i], "ok") + done), std::string::npos)
          << dumped.out;
      EXPECT_NE(dumped.err.find(paths[i] + ": Dump flash data: " + done), std::string::npos)
          << dumped.err;
    }
    EXPECT_EQ((dumped.out + dumped.err).find("Dump.Txt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("Dump.txt"));

    std::vector<std::string> verify = args;
    verify.push_back("verify-db");
    const CliRun verified = runCliWith(verify);
    EXPECT_EQ(verified.status, cli::kExitFailure);
    EXPECT_NE(verified.out.find(tableRow(width, paths[0], "ok") + "Matching blocks : " + blocks +
                                " of " + blocks + "\n"),
              std::string::npos)
        << verified.out;
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_NE(verified.out.find(tableRow(width, paths[i + 1], "failed") + "Matching blocks : " +
                                  std::to_string(std::stoi(blocks) - 1) + " of " + blocks + "\n" +
                                  messageColumn + "First difference : block " +
                                  std::to_string(changedBlocks[i]) + ", byte 0"),
                std::string::npos)
          << verified.out;
  }
}

// Two names that lead to one device would run two sessions on it at once:
// they are refused as wrong usage, naming both, before any port opens. So are
// two ports whose dumps would go to one file.
TEST_F(CliTest, TwoNamesOfOneDeviceAreWrongUsage) {
  const ScopedEnv ports("KVUPDATE_PORTS", sim.portsFolder().string());
  const std::string entry = sim.portPath().string();
  const std::string node = sim.device().devicePath();
  const std::string chain = (folder.path() / "by-id-name").string();
  std::filesystem::create_symlink(entry, chain);
  SimulatedDevice other;
  const std::string otherEntry = other.portPath().string();
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--com", "3", "--com", "4", "--device", node, "open"},
       "COM3 and " + node + " are one device"},
      // Ports are taken in the order given, --com and --device mixed.
      {{"--device", node, "--com=3", "open"}, node + " and COM3 are one device"},
      {{"--device", entry, "--device", node, "update-db"},
       entry + " and " + node + " are one device"},
      {{"--device", node, "--device", otherEntry, "--device", chain, "dump"},
       node + " and " + chain + " are one device"},
      {{"--device", entry, "--device", otherEntry, "dump"},
       entry + " and " + otherEntry + " would both dump into Dump-COM3.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    sim.device().clearTranscript();
    const CliRun result = runCliWith(c.args);
    EXPECT_EQ(result.status, cli::kExitUsage);
    EXPECT_EQ(result.err, "kvupdate-cli: " + c.says + "\nTry 'kvupdate-cli --help'.\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(sim.device().bytesFromTool().empty());
  }
  // Names that lead nowhere yet are no one device: each open says so itself.
  const CliRun missing = runCliWith({"--device", (folder.path() / "gone-a").string(), "--device",
                                     (folder.path() / "gone-b").string(), "open"});
  EXPECT_EQ(missing.status, cli::kExitFailure);
}

// The simulated device serves only COM numbers kvupdate-cli takes, so that
// each one it serves can be reached.
TEST(CliUsage, SimulatedDeviceTakesTheComNumbersTheToolTakes) {
  TempFolder folder;
  const std::string beyond = std::to_string(highestComNumber() + 1);
  const CliRun tool = runCliWith({"--com", beyond, "open"});
  EXPECT_EQ(tool.status, cli::kExitUsage);
  EXPECT_EQ(tool.err.rfind("kvupdate-cli: --com: Value " + beyond + " not in range 1 to " +
                               std::to_string(highestComNumber()) + "\n",
                           0),
            0u)
      << tool.err;
  // One that served would run until stopped: `timeout` ends it.
  const int simulator = std::system(("timeout 5 '" KVUPDATE_DEVICESIM_PATH "' --ports '" +
                                     folder.path().string() + "' --com " + beyond + " 2>/dev/null")
                                        .c_str());
  EXPECT_EQ(WEXITSTATUS(simulator), cli::kExitUsage);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The demo data never takes the place of a user's own files unless told to.
TEST(DemoData, OverwritesNothingWithoutForce) {
  TempFolder folder;
  const std::filesystem::path database = folder.path() / "CameraDB.sr";
  std::ofstream(database) << "the user's own database";
  const std::string demodata = "'" KVUPDATE_DEMODATA_PATH "' ";
  const auto run = [](const std::string& command) {
    return WEXITSTATUS(std::system((command + " >/dev/null 2>&1").c_str()));
  };
  EXPECT_EQ(run(demodata + "'" + folder.path().string() + "'"), 1);
  std::ifstream kept(database);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own database");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "welcome.wav")) << "all or nothing";
  EXPECT_EQ(run(demodata + "--help"), 0);
  EXPECT_FALSE(std::filesystem::exists("--help"));
  EXPECT_EQ(run(demodata + "--force '" + folder.path().string() + "'"), 0);
  EXPECT_GT(std::filesystem::file_size(database), 1000u);
}

// The real program stopped by a signal in the middle of its work, as a user's
// Ctrl+C, a closed terminal or a terminate request stops it: one line on
// standard error, 128 + the signal, no success text, and the device out of
// update mode wherever the line still takes bytes.
struct SignalCase {
  const char* name;
  std::string command;
  int signal;
  int status;
  std::string says;               // the one line on standard error that is not the trace
  bool exitTokenLast;             // the device's last bytes from the tool are the exit token
  std::size_t triggerBytes;       // signal once the tool has sent this many bytes...
  std::size_t triggerReplyBytes;  // ...and the device this many
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

// How the program is started, beyond its command.
struct Start {
  bool readerGone = false;               // standard output a pipe nobody reads
  int closedDescriptor = -1;             // started without this one (kvupdate-cli ... >&-)
  rlim_t fileSizeLimit = RLIM_INFINITY;  // ulimit -f
  bool asNobody = false;                 // without root's privileges, where the test has them
};

class CliSignalTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  static sim::SimulatorOptions pacedSlowWave() {
    sim::SimulatorOptions options = SimulatedDevice::fastOptions();
    options.pacing = true;
    options.waveTestDuration = std::chrono::milliseconds(2500);
    return options;
  }
  void SetUp() override {
    std::vector<Byte> database(64 * 1024);
    std::mt19937 random(3);
    for (Byte& b : database) b = static_cast<Byte>(random());
    std::ofstream(folder.path() / "CameraDB.sr", std::ios::binary)
        .write(reinterpret_cast<const char*>(database.data()),
               static_cast<std::streamsize>(database.size()));
    sim.device().setStoredDatabase(database);
  }

  // kvupdate-cli on the simulated device.
  std::vector<std::string> untraced(const std::string& command) const {
    return {"--device", sim.portPath().string(), command};
  }
  std::vector<std::string> traced(const std::string& command) const {
    std::vector<std::string> args = untraced(command);
    args.insert(args.begin(), "--trace");
    return args;
  }

  // Runs kvupdate-cli in the scratch folder with its output in files.
  pid_t spawn(const std::vector<std::string>& args, Start start = {}) {
    std::vector<char*> argv{const_cast<char*>(KVUPDATE_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(99);
      int out = -1;
      if (start.readerGone) {
        int ends[2];
        if (pipe(ends) != 0) _exit(99);
        ::close(ends[0]);  // nobody will ever read
        out = ends[1];
      } else {
        out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      }
      const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      for (const int fd : {out, err})
        if (fd > STDERR_FILENO) ::close(fd);
      if (start.closedDescriptor >= 0) ::close(start.closedDescriptor);
      const rlimit limit{start.fileSizeLimit, start.fileSizeLimit};
      if (start.fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(99);
      constexpr uid_t kNobody = 65534;
      if (start.asNobody && geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(99);
      execv(KVUPDATE_CLI_PATH, argv.data());
      _exit(98);
    }
    return child;
  }

  // The exit status, or -1 when the program did not end in time.
  static int waitFor(pid_t child) {
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }

  std::string readFile(const char* name) const { return test::readFile(folder.path() / name); }

  // No temporary file of a dump is left beside Dump.txt.
  bool onlyDumpLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().extension() == ".tmp") return false;
    return true;
  }

  std::size_t bytesFromDevice() {
    std::size_t count = 0;
    for (const sim::LineChunk& chunk : sim.device().transcript())
      if (!chunk.fromTool) count += chunk.bytes.size();
    return count;
  }

  SimulatedDevice sim{pacedSlowWave()};
  TempFolder folder;
};

TEST_P(CliSignalTest, StopsSafelyAndSaysSo) {
  const SignalCase& c = GetParam();
  std::ofstream(folder.path() / "Dump.txt") << "an earlier dump\r\n";
  const pid_t child = spawn(traced(c.command));
  bool triggered = false;
  for (int i = 0; i < 1000 && !triggered; ++i) {
    triggered = sim.device().bytesFromTool().size() >= c.triggerBytes &&
                bytesFromDevice() >= c.triggerReplyBytes;
    if (!triggered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(triggered);
  kill(child, c.signal);
  EXPECT_EQ(waitFor(child), c.status);

  const std::string out = readFile("out.txt");
  const std::string err = readFile("err.txt");
  EXPECT_NE(err.find("\n" + c.says + "\n"), std::string::npos) << err;
  for (const char* success : {" Test wave over.....", "Camera DataBase file update successful",
                              "Dump DB flash data successful ....."})
    EXPECT_EQ(out.find(success), std::string::npos) << out;
  EXPECT_EQ(readFile("Dump.txt"), "an earlier dump\r\n");
  EXPECT_TRUE(onlyDumpLeft());
  // A device playing its prompts reads the line again when it is done.
  EXPECT_TRUE(leftUpdateModeSoon(sim.device()));
  EXPECT_EQ(endsWithExitToken(sim.device().bytesFromTool()), c.exitTokenLast);
  // The trace agrees: its last line of bytes sent is the exit token, or not.
  const std::size_t lastSent = err.rfind(" >> ");
  ASSERT_NE(lastSent, std::string::npos);
  const std::string lastSentLine = err.substr(lastSent, err.find('\n', lastSent) - lastSent);
  EXPECT_EQ(lastSentLine.ends_with("KV AP-Exit."), c.exitTokenLast) << lastSentLine;
}

// A session begins with the entry token (18 bytes) and its first frame (7);
// an upload's or a dump's first frame is the information query, its own follows.
constexpr std::size_t kSessionStart = 18 + 7;
constexpr std::size_t kAfterQuery = kSessionStart + 7;
// The open before every command: its session and the exit token (11).
constexpr std::size_t kOpenBytes = kSessionStart + 11;

INSTANTIATE_TEST_SUITE_P(
    Signals, CliSignalTest,
    ::testing::Values(
        SignalCase{"InterruptedWaveTest", "test-wave", SIGINT, 130,
                   "Stopped,the device has left update mode.", true, kOpenBytes + kSessionStart, 0},
        SignalCase{"TerminatedDump", "dump", SIGTERM, 143, "Dump stopped,Dump.txt was not changed.",
                   true, kOpenBytes + kAfterQuery, 4000},
        // Signals whose default would kill the program stop it as SIGTERM does.
        SignalCase{"QuitDump", "dump", SIGQUIT, 131, "Dump stopped,Dump.txt was not changed.", true,
                   kOpenBytes + kAfterQuery, 4000},
        SignalCase{"UserSignalOneDump", "dump", SIGUSR1, 138,
                   "Dump stopped,Dump.txt was not changed.", true, kOpenBytes + kAfterQuery, 4000},
        SignalCase{"UserSignalTwoDump", "dump", SIGUSR2, 140,
                   "Dump stopped,Dump.txt was not changed.", true, kOpenBytes + kAfterQuery, 4000},
        SignalCase{"AlarmDump", "dump", SIGALRM, 142, "Dump stopped,Dump.txt was not changed.",
                   true, kOpenBytes + kAfterQuery, 4000},
        SignalCase{"HungUpUpload", "update-db", SIGHUP, 129,
                   "Update stopped,the camera database in the device is incomplete,please update "
                   "again ... ",
                   false, kOpenBytes + kAfterQuery + 8000, 0}),
    [](const ::testing::TestParamInfo<SignalCase>& param) {
      return std::string(param.param.name);
    });

// A reader that went away (kvupdate-cli ... | head) does not stop the device's
// work: the upload completes, and the lost output makes the status 1.
TEST_F(CliSignalTest, ClosedOutputPipeDoesNotStopTheUpload) {
  sim.device().clearTranscript();
  const pid_t child = spawn(traced("update-db"), {.readerGone = true});
  EXPECT_EQ(waitFor(child), cli::kExitFailure);
  EXPECT_NE(readFile("err.txt").find("kvupdate-cli: can not write standard output"),
            std::string::npos);
  EXPECT_EQ(sim.device().storedDatabase().size(), 64u * 1024);
  EXPECT_TRUE(endsWithExitToken(sim.device().bytesFromTool()));
}

// A port that failed before the stop request is failed, not stopped; its
// message of two lines keeps the second under the table's message column.
TEST_F(CliSignalTest, APortThatFailedBeforeTheStopIsFailedNotStopped) {
  const std::string missing = (folder.path() / "no-such-port").string();
  const std::string device = sim.portPath().string();
  const pid_t child = spawn({"--device", missing, "--device", device, "test-wave"});
  bool triggered = false;
  for (int i = 0; i < 1000 && !triggered; ++i) {
    triggered = readFile("err.txt").find(missing + ": Can not Open") != std::string::npos &&
                sim.device().bytesFromTool().size() >= kOpenBytes + kSessionStart;
    if (!triggered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(triggered);
  kill(child, SIGINT);
  EXPECT_EQ(waitFor(child), 130);

  const std::size_t width = std::max(missing.size(), device.size());
  const std::string out = readFile("out.txt");
  EXPECT_NE(out.find(tableRow(width, missing, "failed") + "Can not Open " + missing + "\n" +
                     std::string(width + 2 + 9, ' ') + std::string(text::kNoSuchPort) + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find(tableRow(width, device, "stopped") + "Stopped,the device has left update mode."),
      std::string::npos)
      << out;
  EXPECT_TRUE(leftUpdateModeSoon(sim.device()));
}

// A run killed outright (kill -9) in the middle of an upload cannot clear the
// exclusive flag it set on the simulated device's pseudo-terminal. The next
// run, root's or another user's, says so and who can free the port, and
// leaves the flag as it stands.
TEST_F(CliSignalTest, ExclusiveFlagLeftByAKilledRunIsToldAsSuch) {
  const std::string node = sim.device().devicePath();
  ASSERT_EQ(chmod(node.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  const pid_t killed = spawn({"--device", node, "update-db"});
  bool uploading = false;
  for (int i = 0; i < 1000 && !uploading; ++i) {
    uploading = sim.device().bytesFromTool().size() >= kOpenBytes + kAfterQuery + 4000;
    if (!uploading) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(uploading);
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);

  // Which program serves the pseudo-terminal is the system's to say.
  const std::size_t server = text::kFlagLeft.find("{}");
  const std::string left =
      "Can not Open " + node + "\n" + std::string(text::kFlagLeft.substr(0, server));
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "as nobody" : "as root");
    EXPECT_EQ(waitFor(spawn({"--device", node, "open"}, {.asNobody = asNobody})),
              cli::kExitFailure);
    const std::string err = readFile("err.txt");
    EXPECT_NE(err.find(left), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(text::kFlagLeft.substr(server + 2)) + "\n"), std::string::npos)
        << err;
  }
  const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int exclusive = 0;
  EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  ::close(fd);
}

// However many ports run at once, Ctrl+C reaches every one of them: each
// stops its wave test at once, and its device leaves update mode when it
// reads the line again, once its prompt is over.
TEST_F(CliSignalTest, InterruptStopsEveryOfManyPorts) {
  constexpr std::size_t kPorts = 130;
  sim::SimulatorOptions longWave = SimulatedDevice::fastOptions();
  longWave.waveTestDuration = std::chrono::seconds(15);
  std::vector<std::unique_ptr<SimulatedDevice>> devices;
  std::vector<std::string> args;
  std::size_t width = 0;
  for (std::size_t i = 0; i < kPorts; ++i) {
    devices.push_back(std::make_unique<SimulatedDevice>(longWave));
    const std::string path = devices.back()->device().devicePath();
    args.insert(args.end(), {"--device", path});
    width = std::max(width, path.size());
  }
  args.push_back("test-wave");
  const pid_t child = spawn(args);
  const auto all = [&devices](const auto& predicate) {
    return std::all_of(devices.begin(), devices.end(),
                       [&predicate](const auto& device) { return predicate(device->device()); });
  };
  const auto playing = [](const sim::DeviceSimulator& device) {
    return device.bytesFromTool().size() >= kOpenBytes + kSessionStart;
  };
  bool triggered = false;
  for (int i = 0; i < 3000 && !(triggered = all(playing)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(triggered);
  kill(child, SIGINT);
  EXPECT_EQ(waitFor(child), 130);

  // Not one port played its test to the end.
  const std::string out = readFile("out.txt");
  for (const auto& device : devices) {
    const std::string path = device->device().devicePath();
    EXPECT_NE(out.find("\n" + tableRow(width, path, "stopped") +
                       "Stopped,the device has left update mode.\n"),
              std::string::npos)
        << path;
  }
  const auto outOfUpdateMode = [](const sim::DeviceSimulator& device) {
    return !device.inUpdateMode() && endsWithExitToken(device.bytesFromTool());
  };
  bool left = false;
  for (int i = 0; i < 3000 && !(left = all(outOfUpdateMode)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(left);
}

// A program started without standard output or error must not take the
// port for it: its texts, and the trace, would go onto the serial line.
TEST_F(CliSignalTest, ClosedStandardDescriptorPutsNothingOnTheLine) {
  sim.device().setStoredDatabase(std::vector<Byte>(16 * 20, 0x3C));
  const std::vector<Byte> open =
      lineBytes({token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo), token::kExit.bytes()});
  const std::vector<Byte> dump =
      lineBytes({open, token::kEntry.bytes(), frameBytes(opcode::kReadDeviceInfo),
                 frameBytes(opcode::kDumpDatabaseFlash), token::kExit.bytes()});
  const struct {
    const char* command;
    int closed;
    std::vector<Byte> sent;
  } cases[] = {
      {"open", STDOUT_FILENO, open},
      {"dump", STDERR_FILENO, dump},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " without descriptor " + std::to_string(c.closed));
    sim.device().clearTranscript();
    EXPECT_EQ(waitFor(spawn(traced(c.command), {.closedDescriptor = c.closed})), cli::kExitSuccess);
    // The tool has let its bytes reach the line; the device takes the last
    // of them in on its own thread, a moment later on a busy machine.
    for (int i = 0; i < 300 && sim.device().bytesFromTool().size() < c.sent.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sim.device().bytesFromTool(), c.sent);
  }
  const std::string dumped = readFile("Dump.txt");
  EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 20);
}

// A file that may grow no further (ulimit -f) fails the dump as a full disk
// does: the reason told, the earlier Dump.txt kept, the device out of update
// mode.
TEST_F(CliSignalTest, FileSizeLimitFailsTheDumpWithItsReason) {
  std::ofstream(folder.path() / "Dump.txt") << "an earlier dump\r\n";
  constexpr rlim_t kUlimitHundred = 100 * 1024;  // far below the dump's 4,098 lines
  // Untraced: the trace in err.txt would be the first file to reach the limit.
  EXPECT_EQ(waitFor(spawn(untraced("dump"), {.fileSizeLimit = kUlimitHundred})), cli::kExitFailure);
  EXPECT_NE(readFile("err.txt").find(std::string(text::kDumpFileNotWritten) + "\nFile too large\n"),
            std::string::npos)
      << readFile("err.txt");
  EXPECT_EQ(readFile("Dump.txt"), "an earlier dump\r\n");
  EXPECT_TRUE(onlyDumpLeft());
  // The device reads the line again when its records are out.
  EXPECT_TRUE(leftUpdateModeSoon(sim.device()));
  EXPECT_TRUE(endsWithExitToken(sim.device().bytesFromTool()));
}

}  // namespace
}  // namespace kv::test
