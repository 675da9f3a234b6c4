// The command-line front end: its usage, its output and exit status against
// the simulated device, in-process and as the real executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/line_presenter.h"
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
  };
  for (const auto& c : cases) {
    const CliRun result = runCliWith(c.args);
    EXPECT_EQ(result.status, cli::kExitUsage);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Usage: kvupdate-cli"), std::string::npos);
  }
  const CliRun help = runCliWith({"--help"});
  EXPECT_EQ(help.status, cli::kExitSuccess);
  EXPECT_NE(help.out.find("verify-db"), std::string::npos);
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

TEST(LinePresenter, TerminalShowsTransferStatusOnOneBarLine) {
  std::ostringstream out, err;
  cli::LinePresenter presenter(out, err, true);
  presenter.fieldTextChanged(control::kDataSizeField, "200");
  presenter.transferStarted(4);
  presenter.fieldTextChanged(control::kStatusLine, "2 page");
  presenter.transferAdvanced(4);
  presenter.transferEnded();
  presenter.fieldTextChanged(control::kStatusLine, "Camera DataBase file update successful");
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("200\n", 0), 0u);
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
