// kvupdate-perf: runs whole commands of the built tool against the simulated
// device and sets each against the line's physical limit. At 115200 baud 8N1
// the line carries at most 11,520 bytes a second, so a command that moves B
// bytes needs at least B x 10 / 115200 seconds; the tool's own cost should
// vanish beside that.
//
// Usage: kvupdate-perf [--quick] [--window PATH] [--windows EXE]
//   --quick        small images, for a fast look (targets are then not judged)
//   --window PATH  also run PATH, a program that does the database update
//                  through the window, and compare it with the command line
//   --windows EXE  also run the Windows command line EXE under Wine (in
//                  $WINEPREFIX, whose COM9 is pointed at the simulated device)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device_simulator.h"
#include "image/image_loader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond =
    static_cast<double>(kv::kLineBaudRate) / kv::kBitsPerByteOnLine;
constexpr std::size_t kFullDatabaseBytes = 1 << 20;
constexpr std::size_t kQuickDatabaseBytes = 32 * 1024;
// The Windows command line under Wine pays for Wine's start and its serial
// layer on top of the line time.
constexpr double kMaxWineRatio = 1.03;
constexpr const char* kWineComLink = "com9";
constexpr const char* kWineComNumber = "9";

// The targets the tool must meet.
constexpr double kMaxTransferRatio = 1.01;
constexpr double kMaxOpenOverheadSeconds = 0.020;
constexpr double kMaxCpuShare = 0.01;
// A port that takes everything at once must not let the tool run ahead of the
// line: the upload still keeps the line's pace.
constexpr double kMinHeldRatio = 0.98;
constexpr double kMaxWindowSlowdown = 1.01;
// Several devices updated at once take no longer than one, give or take.
constexpr int kDevicesAtOnce = 3;
constexpr double kMaxManyDevicesSlowdown = 1.05;
// Every COM number the command line takes, each a paced device updated with
// a small database at once: the wall time stays near one device's line time
// and the tool's own work small beside it.
constexpr int kFirstAllCom = 3;
constexpr int kLastAllCom = 99;
constexpr std::size_t kAllComDatabaseBytes = 64 * 1024;
constexpr double kMaxAllComRatio = 1.03;
constexpr double kMaxAllComCpuShare = 0.05;
constexpr long kMaxPeakKiB = 16 * 1024;

struct Measurement {
  std::string name;
  bool succeeded = false;
  std::size_t lineBytes = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKiB = 0;

  double lineSeconds() const { return static_cast<double>(lineBytes) / kLineBytesPerSecond; }
  double ratio() const { return wallSeconds / lineSeconds(); }
};

std::size_t bytesOnLine(const kv::sim::DeviceSimulator& device) {
  std::size_t total = 0;
  for (const kv::sim::LineChunk& chunk : device.transcript()) total += chunk.bytes.size();
  return total;
}

// Runs `argv` in `folder` with its output discarded; measures it from outside.
Measurement measure(const std::string& name, kv::sim::DeviceSimulator& device,
                    const fs::path& folder, std::vector<std::string> argv) {
  device.clearTranscript();
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  Measurement m{.name = name};
  const auto started = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (chdir(folder.c_str()) != 0 || devNull < 0) _exit(127);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  m.wallSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Let the device take the last bytes the tool wrote before counting them.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  m.lineBytes = bytesOnLine(device);
  m.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.peakKiB = usage.ru_maxrss;
  return m;
}

void writeFile(const fs::path& path, std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7) >> 3);
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeInputs(const fs::path& folder, std::size_t databaseBytes) {
  writeFile(folder / kv::kDatabaseFileName, databaseBytes, 1);
  const std::size_t waveTotal = std::min<std::size_t>(databaseBytes, kv::kWaveSizeLimit - 1);
  const std::size_t each = waveTotal / kv::kWaveFileNames.size();
  for (std::size_t i = 0; i < kv::kWaveFileNames.size(); ++i)
    writeFile(folder / kv::kWaveFileNames[i],
              i + 1 < kv::kWaveFileNames.size() ? each : waveTotal - each * i,
              static_cast<unsigned>(i));
}

struct Served {
  std::unique_ptr<kv::sim::DeviceSimulator> device;
  std::jthread thread;
};

Served serve(bool pacing) {
  kv::sim::SimulatorOptions options;
  options.pacing = pacing;
  Served served{std::make_unique<kv::sim::DeviceSimulator>(options), {}};
  served.thread =
      std::jthread([device = served.device.get()](std::stop_token stop) { device->run(stop); });
  return served;
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

void printRow(const Measurement& m) {
  std::printf("| %-22s | %10zu | %9.3f | %9.3f | %6.4f | %8.3f | %5.2f%% | %7.1f | %s\n",
              m.name.c_str(), m.lineBytes, m.lineSeconds(), m.wallSeconds, m.ratio(), m.cpuSeconds,
              100.0 * m.cpuSeconds / m.wallSeconds, static_cast<double>(m.peakKiB) / 1024.0,
              m.succeeded ? "ok" : "FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::optional<std::string> windowProgram;
  std::optional<std::string> windowsProgram;
  const char* winePrefix = std::getenv("WINEPREFIX");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick")
      quick = true;
    else if (arg == "--window" && i + 1 < argc)
      windowProgram = fs::absolute(argv[++i]).string();
    else if (arg == "--windows" && i + 1 < argc && winePrefix)
      windowsProgram = fs::absolute(argv[++i]).string();
    else {
      std::cerr << "Usage: kvupdate-perf [--quick] [--window PATH] [--windows EXE]"
                   " (--windows needs WINEPREFIX)\n";
      return 2;
    }
  }
  const std::string cli = (fs::canonical("/proc/self/exe").parent_path() / "kvupdate-cli").string();
  const fs::path folder = fs::temp_directory_path() / ("kvupdate-perf-" + std::to_string(getpid()));
  fs::create_directories(folder);
  writeInputs(folder, quick ? kQuickDatabaseBytes : kFullDatabaseBytes);

  std::vector<Measurement> paced;
  {
    Served device = serve(true);
    const std::string port = device.device->devicePath();
    paced.push_back(measure("open", *device.device, folder, {cli, "--device", port, "open"}));
    paced.push_back(
        measure("database upload", *device.device, folder, {cli, "--device", port, "update-db"}));
    paced.push_back(
        measure("wave upload", *device.device, folder, {cli, "--device", port, "update-wave"}));
    paced.push_back(measure("dump", *device.device, folder, {cli, "--device", port, "dump"}));
    if (windowProgram)
      paced.push_back(
          measure("database upload, window", *device.device, folder, {*windowProgram, port}));
    if (windowsProgram) {
      // Wine reaches a serial device only as a COM port of its prefix.
      const fs::path com = fs::path(winePrefix) / "dosdevices" / kWineComLink;
      fs::remove(com);
      fs::create_symlink(port, com);
      const auto windows = [&](const char* command) {
        return std::vector<std::string>{"/usr/bin/env", "WINEDEBUG=-all", "wine", *windowsProgram,
                                        "--com",        kWineComNumber,   command};
      };
      paced.push_back(
          measure("database upload, Wine", *device.device, folder, windows("update-db")));
      paced.push_back(measure("dump, Wine", *device.device, folder, windows("dump")));
    }
  }
  Measurement manyAtOnce;
  {
    std::vector<Served> devices;
    std::vector<std::string> command{cli};
    for (int i = 0; i < kDevicesAtOnce; ++i) {
      devices.push_back(serve(true));
      command.insert(command.end(), {"--device", devices.back().device->devicePath()});
    }
    command.push_back("update-db");
    manyAtOnce = measure("3 database uploads at once", *devices.front().device, folder, command);
  }
  Measurement allCom;
  {
    const fs::path allFolder = folder / "all-com-ports";
    const fs::path ports = allFolder / "ports";
    fs::create_directories(ports);
    writeFile(allFolder / kv::kDatabaseFileName, kAllComDatabaseBytes, 1);
    std::vector<Served> devices;
    std::vector<std::string> command{cli};
    for (int com = kFirstAllCom; com <= kLastAllCom; ++com) {
      devices.push_back(serve(true));
      fs::create_symlink(devices.back().device->devicePath(),
                         ports / ("COM" + std::to_string(com)));
      command.insert(command.end(), {"--com", std::to_string(com)});
    }
    command.push_back("update-db");
    setenv("KVUPDATE_PORTS", ports.c_str(), 1);
    allCom = measure(std::to_string(kLastAllCom - kFirstAllCom + 1) + " database uploads at once",
                     *devices.front().device, allFolder, command);
    unsetenv("KVUPDATE_PORTS");
  }
  Measurement unpaced;
  {
    Served device = serve(false);
    unpaced = measure("upload, port unpaced", *device.device, folder,
                      {cli, "--device", device.device->devicePath(), "update-db"});
  }
  fs::remove_all(folder);

  std::printf("Line: 115200 baud 8N1 = %.0f bytes/s; line time = bytes x 10 / 115200.\n\n",
              kLineBytesPerSecond);
  std::printf("| %-22s | %10s | %9s | %9s | %6s | %8s | %6s | %7s |\n", "command", "line bytes",
              "line s", "wall s", "ratio", "CPU s", "CPU", "peak MiB");
  std::printf("|%s|\n", std::string(104, '-').c_str());
  for (const Measurement& m : paced) printRow(m);
  printRow(manyAtOnce);
  printRow(allCom);
  printRow(unpaced);

  std::printf("\n");
  if (quick) return 0;

  bool allMet = true;
  auto judge = [&allMet](const std::string& target, bool met) {
    allMet = allMet && met;
    std::printf("  %-60s %s\n", target.c_str(), verdict(met));
  };
  std::printf("Targets:\n");
  for (const Measurement& m : paced) {
    judge(m.name + ": succeeded", m.succeeded);
    if (m.name == "open") {
      judge("open: within 20 ms of its line time",
            m.wallSeconds - m.lineSeconds() <= kMaxOpenOverheadSeconds);
    } else if (m.name.find("Wine") != std::string::npos) {
      judge(m.name + ": wall time at most 1.03 x line time", m.ratio() <= kMaxWineRatio);
    } else {
      judge(m.name + ": wall time at most 1.01 x line time", m.ratio() <= kMaxTransferRatio);
      judge(m.name + ": CPU at most 1% of wall time", m.cpuSeconds <= kMaxCpuShare * m.wallSeconds);
    }
    // A window's toolkit, or Wine, is not the tool's own memory.
    if (m.name.find("window") == std::string::npos && m.name.find("Wine") == std::string::npos)
      judge(m.name + ": peak memory under 16 MiB", m.peakKiB < kMaxPeakKiB);
  }
  if (windowProgram)
    judge("window upload no more than 1% slower than the command line",
          paced[4].wallSeconds <= kMaxWindowSlowdown * paced[1].wallSeconds);
  judge("3 uploads at once: succeeded", manyAtOnce.succeeded);
  judge("3 uploads at once: at most 1.05 x the time of one",
        manyAtOnce.wallSeconds <= kMaxManyDevicesSlowdown * paced[1].wallSeconds);
  judge(allCom.name + ": succeeded", allCom.succeeded);
  judge(allCom.name + ": wall time at most 1.03 x line time", allCom.ratio() <= kMaxAllComRatio);
  judge(allCom.name + ": CPU at most 5% of wall time",
        allCom.cpuSeconds <= kMaxAllComCpuShare * allCom.wallSeconds);
  judge("upload to an unpaced port held to the line's pace (ratio 0.98 to 1.01)",
        unpaced.succeeded && unpaced.ratio() >= kMinHeldRatio &&
            unpaced.ratio() <= kMaxTransferRatio);
  return allMet ? 0 : 1;
}
