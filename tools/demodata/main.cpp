// kvupdate-demodata [--force] DIR: writes a synthetic "CameraDB.sr" and the 28 voice
// prompts as short WAV tones into DIR, so that every button can be tried
// against the simulated device without real files.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string_view>
#include <vector>

#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "kv_version.h"
#include "options/program_options.h"

namespace {

constexpr std::size_t kDatabaseSize = 64 * 1024 + 7;  // whole blocks and a partial one
// Byte 14 of the file chooses the scrambling: this value selects the identity-keyed mode.
constexpr std::uint8_t kDemoModeByte = kv::kIdentityModeCode ^ kv::kHeaderMask;

constexpr std::uint32_t kSampleRate = 8000;
constexpr double kToneSeconds = 0.25;
constexpr double kLowestToneHz = 440.0;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

void putText(std::vector<std::uint8_t>& out, const char* text) {
  for (; *text; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

// A mono 8-bit PCM tone in a RIFF WAVE container.
std::vector<std::uint8_t> waveTone(double hertz) {
  const auto samples = static_cast<std::uint32_t>(kSampleRate * kToneSeconds);
  std::vector<std::uint8_t> wav;
  putText(wav, "RIFF");
  put32(wav, 36 + samples);
  putText(wav, "WAVEfmt ");
  put32(wav, 16);
  put16(wav, 1);  // PCM
  put16(wav, 1);  // mono
  put32(wav, kSampleRate);
  put32(wav, kSampleRate);  // bytes per second
  put16(wav, 1);            // block align
  put16(wav, 8);            // bits per sample
  putText(wav, "data");
  put32(wav, samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * hertz * i / kSampleRate;
    wav.push_back(static_cast<std::uint8_t>(128 + 100 * std::sin(phase)));
  }
  return wav;
}

// A recognisable pattern: a text header, then each block numbered.
std::vector<std::uint8_t> database() {
  std::vector<std::uint8_t> bytes(kDatabaseSize);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i / 16 + i * 7);
  const char header[] = "KVCAMDB DEMO";
  std::copy(header, header + sizeof header - 1, bytes.begin());
  bytes[kv::kModeByteOffset] = kDemoModeByte;
  return bytes;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::filesystem::path folder;
  kv::options::ProgramOptions command(
      "kvupdate-demodata",
      "Writes a sample CameraDB.sr and the 28 voice prompts (short tones) into DIR,\n"
      "creating it, so that every command can be tried against the simulated device.\n"
      "Existing files are left alone unless --force is given.",
      KVUPDATE_VERSION);
  CLI::App& app = command.app();
  app.add_flag("--force", force, "overwrite files that exist");
  app.add_option("DIR", folder, "the folder to write into")->type_name("")->required();
  if (const auto status =
          command.parse(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr))
    return *status;

  std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> files;
  files.emplace_back(folder / kv::kDatabaseFileName, database());
  for (std::size_t i = 0; i < kv::kWaveFileNames.size(); ++i) {
    const double hertz = kLowestToneHz * std::pow(2.0, static_cast<double>(i) / 12.0);
    files.emplace_back(folder / kv::kWaveFileNames[i], waveTone(hertz));
  }
  std::error_code error;
  if (!force) {
    for (const auto& [path, bytes] : files) {
      if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        std::cerr << "kvupdate-demodata: " << path.string()
                  << " exists; give --force to overwrite it\n";
        return 1;
      }
    }
  }
  std::filesystem::create_directories(folder, error);
  bool ok = true;
  for (const auto& [path, bytes] : files) ok = writeFile(path, bytes) && ok;
  if (!ok) {
    std::cerr << "kvupdate-demodata: can not write into " << folder << '\n';
    return 1;
  }
  return 0;
}
