// The command-line front end: its usage, its output and exit status against
// the simulated device, in-process and as the real executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/line_presenter.h"
#include "kv_version.h"
#include "link/port_texts.h"
#include "support/simulated_device.h"
#include "window/control_ids.h"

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
      {{"--com"}, "--com needs a value"},
      {{"--com", "0", "open"}, "--com takes a port number from 1 to 99"},
      {{"--com", "100", "open"}, "--com takes a port number from 1 to 99"},
      {{"--com", "3x", "open"}, "--com takes a port number from 1 to 99"},
      {{"--com", "3", "--device", "/dev/null", "open"}, "give either --com or --device, not both"},
      {{"--json", "open"}, "--json goes only with ports"},
      {{"ports", "open"}, "unexpected argument 'open'"},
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
  EXPECT_EQ(noFile.err, "Can not found CameraDB.sr file,please check it ... \n");

  sim.device().setFaults({sim::Fault::NoEntryReply});
  const CliRun refused = runOnDevice("open");
  EXPECT_EQ(refused.status, cli::kExitFailure);
  EXPECT_EQ(refused.err, "Device can not into update mode,please try again.\n");
}

TEST_F(CliTest, VerifyDbComparesTheDumpWithTheFile) {
  std::vector<char> database(16 * 50 + 4);
  std::mt19937 random(11);
  for (char& c : database) c = static_cast<char>(random());
  std::ofstream("CameraDB.sr", std::ios::binary)
      .write(database.data(), static_cast<std::streamsize>(database.size()));
  ASSERT_EQ(runOnDevice("update-db").status, cli::kExitSuccess);

  const CliRun verified = runOnDevice("verify-db");
  EXPECT_EQ(verified.status, cli::kExitSuccess);
  EXPECT_NE(verified.out.find("Matching blocks : 50 of 50\n"), std::string::npos) << verified.out;

  // The file changes after the upload: the device's copy no longer matches it.
  database[16 * 7 + 3] = static_cast<char>(database[16 * 7 + 3] ^ 0x5A);
  std::ofstream("CameraDB.sr", std::ios::binary)
      .write(database.data(), static_cast<std::streamsize>(database.size()));
  const CliRun differs = runOnDevice("verify-db");
  EXPECT_EQ(differs.status, cli::kExitFailure);
  EXPECT_NE(differs.out.find("Matching blocks : 49 of 50\nFirst difference : block 7, byte 3"),
            std::string::npos)
      << differs.out;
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

TEST(LinePresenter, TerminalShowsTransferStatusOnOneBarLine) {
  std::ostringstream out, err;
  cli::LinePresenter presenter(out, err, true);
  presenter.fieldTextChanged(control::kDataSizeField, "65543");
  presenter.transferStarted(4);
  presenter.fieldTextChanged(control::kStatusLine, "2 page");
  presenter.transferAdvanced(4);
  presenter.transferEnded();
  presenter.fieldTextChanged(control::kStatusLine, "Camera DataBase file update successful");
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("Update Data Size : 65543 Bytes\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r[##############################] 100%  2 page"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("\n2 page\n"), std::string::npos) << "page texts stay on the bar line";
  EXPECT_TRUE(text.ends_with("\nCamera DataBase file update successful\n"));
}

TEST(CliExecutable, OpensTheComPortNamedInThePortsFolder) {
  SimulatedDevice sim;
  const std::string command = "KVUPDATE_PORTS='" + sim.portsFolder().string() +
                              "' '" KVUPDATE_CLI_PATH "' --com " +
                              std::to_string(SimulatedDevice::kComNumber) + " open";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 256> chunk;
  while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
    out.append(chunk.data(), n);
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, kOpenOutput);
}

}  // namespace
}  // namespace kv::test
