// kvupdate-devicesim: a simulated device on a pseudo-terminal, linked into a
// ports folder as COMn so that kvupdate finds it like a real port.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <iostream>
#include <string>
#include <thread>

#include "device_simulator.h"
#include "image/device_keys.h"
#include "kv_version.h"
#include "options/program_options.h"
#include "ports/port_names.h"
#include "process/standard_descriptors.h"

namespace {

using kv::sim::SimulatorOptions;

constexpr int kDefaultComNumber = 2;
constexpr std::uint64_t kMaxWaveMs = 600000;
constexpr std::uint64_t kMaxPauseMs = 60000;

// Each fault's name on a line of its own, under the option.
std::string faultList() {
  std::string list = "misbehave; may be given more than once. NAME is one of:";
  for (const std::string_view name : kv::sim::faultNames()) list += "\n  " + std::string(name);
  return list;
}

// "X.Y" with X from 0 to 31 and Y from 0 to 7, as the device encodes it.
std::optional<kv::Byte> versionByte(const std::string& text) {
  unsigned major = 0, minor = 0;
  char dot = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%2u%c%1u%c", &major, &dot, &minor, &extra) != 3 || dot != '.' ||
      major > 31 || minor > 7 || text.find_first_not_of("0123456789.") != std::string::npos)
    return std::nullopt;
  return static_cast<kv::Byte>(major << 3 | minor);
}

// Refuses a version the device could not encode.
CLI::Validator deviceVersion() {
  return CLI::Validator(
      [](const std::string& text) {
        return versionByte(text) ? std::string() : "X.Y with X from 0 to 31 and Y from 0 to 7";
      },
      "");
}

CLI::Validator knownFault() {
  return CLI::Validator(
      [](const std::string& name) {
        return kv::sim::faultFromName(name) ? std::string() : "no fault is named " + name;
      },
      "");
}

CLI::Validator atMost(std::size_t characters) {
  return CLI::Validator(
      [characters](const std::string& text) {
        return text.size() <= characters
                   ? std::string()
                   : "at most " + std::to_string(characters) + " characters";
      },
      "");
}

}  // namespace

int main(int argc, char** argv) {
  kv::keepStandardDescriptorsOpen();
  SimulatorOptions options;
  std::filesystem::path ports = kv::portsFolder();
  int com = kDefaultComNumber;
  std::string firmware = "1.3", hardware = "2.0";
  std::uint64_t serial = options.identity.serial, waveMs = 1500, pauseEvery = 0, pauseMs = 300, readLagMs = 0;
  std::vector<std::string> faults;

  kv::options::ProgramOptions command(
      "kvupdate-devicesim",
      "Serves a simulated device on a pseudo-terminal until stopped (Ctrl+C).", KVUPDATE_VERSION);
  CLI::App& app = command.app();
  app.add_option("--ports", ports, "ports folder to link into (default: the one\nkvupdate reads)")
      ->type_name("DIR");
  // The COM numbers kvupdate can open, so that every simulated device is reachable.
  app.add_option("--com", com,
                 "link the device as COMN, N from 1 to " + std::to_string(kv::highestComNumber()) +
                     " (default 2)")
      ->type_name("N")
      ->check(CLI::Range(1, kv::highestComNumber()).description(""));
  app.add_option("--serial", serial, "serial number (default 20261212)")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{0xFFFFFFFF}).description(""));
  app.add_option("--identity", options.identity.identity, "identity text, at most 32 characters")
      ->type_name("TEXT")
      ->check(atMost(kv::DeviceKeys::kMaxIdentityLength));
  app.add_option("--firmware", firmware, "firmware version (default 1.3)")
      ->type_name("X.Y")
      ->check(deviceVersion());
  app.add_option("--hardware", hardware, "hardware version (default 2.0)")
      ->type_name("X.Y")
      ->check(deviceVersion());
  app.add_option("--db-version", options.identity.databaseVersion,
                 "database version text, at most 16 characters")
      ->type_name("TEXT")
      ->check(atMost(kv::kDatabaseVersionRecordSize));
  app.add_option("--flash", options.flashFile,
                 "keep the uploaded database in FILE (default\nDIR/COMN.flash)")
      ->type_name("FILE");
  app.add_option("--wave-ms", waveMs, "how long the wave test plays (default 1500)")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, kMaxWaveMs).description(""));
  app.add_flag("--pace", options.pacing,
               "deliver and accept bytes no faster than 115200 baud\n8N1");
  app.add_option("--pause-every", pauseEvery,
                 "fall silent after every N bytes sent, as a radio\nlink does")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{0xFFFFFFFF}).description(""));
  app.add_option("--pause-ms", pauseMs, "how long each such pause lasts (default 300)")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, kMaxPauseMs).description(""));
  app.add_option("--log", options.eventLog,
                 "note each token, command and closing of the port in\nFILE, after the count of "
                 "the tool's bytes dealt with\nso far")
      ->type_name("FILE");
  app.add_option("--read-lag-ms", readLagMs, "take the tool's bytes N ms after the line\ncarried them")
      ->type_name("N")
      ->check(CLI::Range(std::uint64_t{0}, kMaxPauseMs).description(""));
  app.add_option("--fault", faults, faultList())
      ->type_name("NAME")
      ->check(knownFault());
  if (const auto status =
          command.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
    return *status;
  options.identity.serial = static_cast<std::uint32_t>(serial);
  options.identity.firmwareVersion = *versionByte(firmware);
  options.identity.hardwareVersion = *versionByte(hardware);
  options.waveTestDuration = std::chrono::milliseconds(waveMs);
  options.pauseEvery = static_cast<std::size_t>(pauseEvery);
  options.pauseLength = std::chrono::milliseconds(pauseMs);
  options.readLag = std::chrono::milliseconds(readLagMs);
  for (const std::string& name : faults) options.faults.insert(*kv::sim::faultFromName(name));
  if (ports.empty()) return command.usageError(std::cerr, "no ports folder; give --ports DIR");
  const int comNumber = com;
  if (options.flashFile.empty())
    options.flashFile = ports / ("COM" + std::to_string(comNumber) + ".flash");

  // Stop cleanly on Ctrl+C or a terminate request: wait for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  kv::sim::DeviceSimulator device(options);
  if (!device.ok()) {
    std::cerr << "kvupdate-devicesim: can not create a pseudo-terminal\n";
    return 1;
  }
  const std::filesystem::path entry = ports / ("COM" + std::to_string(comNumber));
  if (!device.linkAsComPort(ports, comNumber)) {
    std::cerr << "kvupdate-devicesim: can not create " << entry << '\n';
    return 1;
  }
  std::cout << "kvupdate-devicesim: COM" << comNumber << " is " << device.devicePath() << " ("
            << entry.string() << ")" << std::endl;

  // The device serves until a stop signal arrives here, or until it hangs up
  // on its own and says so with the same signal.
  std::jthread server([&device](const std::stop_token& stop) {
    device.run(stop);
    kill(getpid(), SIGTERM);
  });
  int received = 0;
  sigwait(&stopSignals, &received);
  server.request_stop();
  server.join();
  std::error_code error;
  std::filesystem::remove(entry, error);
  return 0;
}
