// kvupdate-devicesim: a simulated device on a pseudo-terminal, linked into a
// ports folder as COMn so that kvupdate finds it like a real port.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "device_simulator.h"
#include "image/device_keys.h"
#include "kv_version.h"
#include "ports/port_names.h"
#include "process/standard_descriptors.h"

namespace {

using kv::sim::SimulatorOptions;

constexpr int kDefaultComNumber = 2;
constexpr unsigned long long kMaxWaveMs = 600000;
constexpr unsigned long long kMaxPauseMs = 60000;

void printUsage(std::ostream& out) {
  out << "Usage: kvupdate-devicesim [OPTIONS]\n"
         "Serves a simulated device on a pseudo-terminal until stopped (Ctrl+C).\n\n"
         "  --ports DIR        ports folder to link into (default: the one kvupdate reads)\n"
         "  --com N            link the device as COMN, N from 1 to "
      << kv::highestComNumber()
      << " (default 2)\n"
         "  --serial N         serial number (default 20261212)\n"
         "  --identity TEXT    identity text, at most 32 characters\n"
         "  --firmware X.Y     firmware version (default 1.3)\n"
         "  --hardware X.Y     hardware version (default 2.0)\n"
         "  --db-version TEXT  database version text, at most 16 characters\n"
         "  --flash FILE       keep the uploaded database in FILE (default DIR/COMN.flash)\n"
         "  --wave-ms N        how long the wave test plays (default 1500)\n"
         "  --pace             deliver and accept bytes no faster than 115200 baud 8N1\n"
         "  --pause-every N    fall silent after every N bytes sent, as a radio link does\n"
         "  --pause-ms N       how long each such pause lasts (default 300)\n"
         "  --log FILE         note each token, command and closing of the port in FILE,\n"
         "                     after the count of the tool's bytes dealt with so far\n"
         "  --read-lag-ms N    take the tool's bytes N ms after the line carried them\n"
         "  --version          show the version\n"
         "  --help             show this text\n"
         "  --fault NAME       misbehave; may be given more than once. NAME is one of:\n";
  for (const std::string_view name : kv::sim::faultNames())
    out << "                       " << name << '\n';
}

bool parseNumber(std::string_view text, unsigned long long max, unsigned long long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// "X.Y" with X from 0 to 31 and Y from 0 to 7, as the device encodes it.
bool parseVersion(std::string_view text, kv::Byte& version) {
  const std::size_t dot = text.find('.');
  unsigned long long major = 0, minor = 0;
  if (dot == std::string_view::npos || !parseNumber(text.substr(0, dot), 31, major) ||
      !parseNumber(text.substr(dot + 1), 7, minor))
    return false;
  version = static_cast<kv::Byte>(major << 3 | minor);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  kv::keepStandardDescriptorsOpen();
  SimulatorOptions options;
  std::filesystem::path ports = kv::portsFolder();
  unsigned long long com = kDefaultComNumber;

  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      printUsage(std::cout);
      return 0;
    }
    if (option == "--version") {
      std::cout << "kvupdate-devicesim " KVUPDATE_VERSION "\n";
      return 0;
    }
    if (option == "--pace") {
      options.pacing = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "kvupdate-devicesim: " << option << " needs a value or is unknown\n";
      std::cerr << "Try 'kvupdate-devicesim --help'.\n";
      return 2;
    }
    const std::string value = argv[++i];
    unsigned long long number = 0;
    bool good = true;
    if (option == "--ports") {
      ports = value;
    } else if (option == "--com") {
      // The COM numbers kvupdate can open, so that every simulated device is reachable.
      good = parseNumber(value, static_cast<unsigned long long>(kv::highestComNumber()), com) &&
             com >= 1;
    } else if (option == "--serial") {
      good = parseNumber(value, 0xFFFFFFFF, number);
      options.identity.serial = static_cast<std::uint32_t>(number);
    } else if (option == "--identity") {
      good = value.size() <= kv::DeviceKeys::kMaxIdentityLength;
      options.identity.identity = value;
    } else if (option == "--firmware") {
      good = parseVersion(value, options.identity.firmwareVersion);
    } else if (option == "--hardware") {
      good = parseVersion(value, options.identity.hardwareVersion);
    } else if (option == "--db-version") {
      good = value.size() <= kv::kDatabaseVersionRecordSize;
      options.identity.databaseVersion = value;
    } else if (option == "--flash") {
      options.flashFile = value;
    } else if (option == "--log") {
      options.eventLog = value;
    } else if (option == "--wave-ms") {
      good = parseNumber(value, kMaxWaveMs, number);
      options.waveTestDuration = std::chrono::milliseconds(number);
    } else if (option == "--pause-every") {
      good = parseNumber(value, 0xFFFFFFFF, number);
      options.pauseEvery = static_cast<std::size_t>(number);
    } else if (option == "--pause-ms") {
      good = parseNumber(value, kMaxPauseMs, number);
      options.pauseLength = std::chrono::milliseconds(number);
    } else if (option == "--read-lag-ms") {
      good = parseNumber(value, kMaxPauseMs, number);
      options.readLag = std::chrono::milliseconds(number);
    } else if (option == "--fault") {
      const auto fault = kv::sim::faultFromName(value);
      good = fault.has_value();
      if (good) options.faults.insert(*fault);
    } else {
      std::cerr << "kvupdate-devicesim: unknown option " << option << '\n';
      std::cerr << "Try 'kvupdate-devicesim --help'.\n";
      return 2;
    }
    if (!good) {
      std::cerr << "kvupdate-devicesim: bad value for " << option << ": " << value << '\n';
      return 2;
    }
  }
  if (ports.empty()) {
    std::cerr << "kvupdate-devicesim: no ports folder; give --ports DIR\n";
    return 2;
  }
  const int comNumber = static_cast<int>(com);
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
