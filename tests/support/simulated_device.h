// A simulated device served on its own pseudo-terminal in a background
// thread, linked as a COM port in a private ports folder, for end-to-end tests.
#pragma once

#include <filesystem>
#include <memory>
#include <thread>

#include "device_simulator.h"
#include "serial/port_name.h"

namespace kv::test {

class SimulatedDevice {
 public:
  static constexpr int kComNumber = 3;

  explicit SimulatedDevice(sim::SimulatorOptions options = fastOptions());
  ~SimulatedDevice();

  // Short waits, so that tests of the happy paths stay quick.
  static sim::SimulatorOptions fastOptions();

  sim::DeviceSimulator& device() { return *device_; }
  const std::filesystem::path& portsFolder() const { return folder_; }
  // The row of the window's port list that names this device.
  int listIndex() const { return kComNumber - 1; }
  // The node the tool should open for this device.
  std::filesystem::path portPath() const { return folder_ / comName(); }
  // The port as a front end names it: COM3 of the private ports folder.
  PortName port() const { return {comName(), portPath()}; }
  // Stops serving; the pseudo-terminal stays until destruction.
  void stop();

 private:
  static std::string comName() { return "COM" + std::to_string(kComNumber); }

  std::filesystem::path folder_;
  std::unique_ptr<sim::DeviceSimulator> device_;
  std::jthread server_;
};

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The node of a pseudo-terminal that nobody serves, as a program that served
// it leaves it: gone. Empty if no such name could be had.
std::filesystem::path abandonedPseudoTerminal();

}  // namespace kv::test
