/*
 * Provides the temporary folders and the background-served simulated device that end-to-end tests
 * run against. Both folders come from mkdtemp under the system temporary folder and are removed,
 * with errors ignored, when their owners go. The device is linked as COM3 in its private folder
 * before the serving thread starts, and the destructor stops that thread before deleting the
 * folder.
 */
#include "support/simulated_device.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace kv::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvupdate-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern names the created
  // folder afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("can not create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, error);
}

namespace {
std::filesystem::path makeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvupdate-ports-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("can not create a ports folder");
  return pattern;
}
}  // namespace

sim::SimulatorOptions SimulatedDevice::fastOptions() {
  sim::SimulatorOptions options;
  options.waveTestDuration = std::chrono::milliseconds(50);
  options.babbleInterval = std::chrono::milliseconds(100);
  return options;
}

SimulatedDevice::SimulatedDevice(sim::SimulatorOptions options)
    : folder_(makeFolder()), device_(std::make_unique<sim::DeviceSimulator>(std::move(options))) {
  if (!device_->ok() || !device_->linkAsComPort(folder_, kComNumber))
    throw std::runtime_error("can not start the simulated device");
  server_ = std::jthread([this](std::stop_token stop) { device_->run(stop); });
}

void SimulatedDevice::stop() {
  // After a first stop the thread is no longer joinable, so the destructor's call does nothing
  // more.
  if (server_.joinable()) {
    server_.request_stop();
    server_.join();
  }
}

SimulatedDevice::~SimulatedDevice() {
  stop();
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

std::filesystem::path abandonedPseudoTerminal() {
  // A number far above any the system hands out: the kernel gives the lowest
  // free number, so a freed one would soon be taken again by another test
  // running at the same time.
  constexpr int kFarAbove = 900000;
  for (int number = kFarAbove; number < kFarAbove + 100; ++number) {
    const std::filesystem::path node = "/dev/pts/" + std::to_string(number);
    if (!std::filesystem::exists(node)) return node;
  }
  // Empty when all hundred names exist.
  return {};
}

}  // namespace kv::test
