// How often the tool wakes while the line works: a paced database upload and
// dump to one simulated device, counting the context switches of the thread
// that runs the command. A line carries 11,520 bytes a second; a tool that
// wakes for every block or record wakes hundreds of times a second per port,
// and with many ports that alone fills a core. A regression shows here first,
// long before it shows in the wall time of many devices.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device_simulator.h"
#include "image/image_loader.h"
#include "operations/commands.h"
#include "ports/platform_link.h"
#include "ports/port_names.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDatabaseBytes = 64 * 1024;

class QuietEvents final : public kv::SessionEvents {
 public:
  void show(kv::Shown /*what*/, std::string_view /*text*/) override {}
};

long contextSwitchesOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

// Runs `command` once per iteration against a paced simulated device, after
// an upload that gives the device a database to dump.
void measureWakeUps(benchmark::State& state, kv::Command command) {
  const fs::path folder = fs::temp_directory_path() / "kvupdate-bench-wakeups";
  fs::create_directories(folder);
  {
    std::string bytes(kDatabaseBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 >> 3);
    std::ofstream(folder / kv::kDatabaseFileName, std::ios::binary) << bytes;
  }
  kv::sim::SimulatorOptions options;
  options.pacing = true;
  kv::sim::DeviceSimulator device(options);
  std::jthread serving([&device](std::stop_token stop) { device.run(stop); });

  kv::DeviceLine line;
  line.link = kv::makePortLink(&line.stop);
  kv::CommandInputs inputs;
  inputs.folder = folder;
  QuietEvents events;
  const kv::CommandRequest request{command, kv::devicePort(device.devicePath()), std::nullopt,
                                   false};
  if (command != kv::Command::UpdateDatabase)
    kv::runCommand(line, inputs, {kv::Command::UpdateDatabase, request.port, std::nullopt, false},
                   events);

  double seconds = 0;
  long switches = 0;
  for (auto _ : state) {
    const long before = contextSwitchesOfThisThread();
    const auto started = std::chrono::steady_clock::now();
    if (!kv::runCommand(line, inputs, request, events).succeeded())
      state.SkipWithError("the command failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    switches += contextSwitchesOfThisThread() - before;
  }
  state.counters["wakeups_per_s"] = static_cast<double>(switches) / seconds;
  fs::remove_all(folder);
}

void BM_WakeUpsDuringPacedUpload(benchmark::State& state) {
  measureWakeUps(state, kv::Command::UpdateDatabase);
}
BENCHMARK(BM_WakeUpsDuringPacedUpload)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_WakeUpsDuringPacedDump(benchmark::State& state) {
  measureWakeUps(state, kv::Command::DumpDatabase);
}
BENCHMARK(BM_WakeUpsDuringPacedDump)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
