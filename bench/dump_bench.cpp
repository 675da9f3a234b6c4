// The tool's own work per byte beside the line: formatting a maximal dump
// (every record decoded and written as its 88-character line) and loading the
// 28 wave files at their largest total.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "operations/dump_format.h"

namespace {

constexpr std::size_t kMaximalRecords = kv::kDatabaseSizeLimit / kv::kScrambleBlockSize;

// Decodes and formats every record of a maximal database into one text,
// as the dump does before the bytes reach the file.
void BM_FormatMaximalDump(benchmark::State& state) {
  std::vector<std::uint8_t> stored(kMaximalRecords * kv::kScrambleBlockSize);
  std::mt19937 random(3);
  for (std::uint8_t& b : stored) b = static_cast<std::uint8_t>(random());
  const kv::ScrambleKeys keys{0x12, 0x34, 0x56};
  std::string text;
  text.reserve(kMaximalRecords * (kv::kDumpLineLength + 2));
  for (auto _ : state) {
    text.clear();
    std::array<std::uint8_t, kv::kScrambleBlockSize> record;
    for (std::size_t r = 0; r < kMaximalRecords; ++r) {
      std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(r * record.size()), record.size(),
                  record.begin());
      kv::decodeDumpRecord(record, r, kv::ScrambleMode::SerialKeyed, keys);
      text += kv::formatDumpLine(record);
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kMaximalRecords));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored.size()));
}
BENCHMARK(BM_FormatMaximalDump)->Unit(benchmark::kMillisecond);

// Loads 28 files that together are one byte under the wave limit.
void BM_LoadWaveFiles(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "kvupdate-bench-waves";
  std::filesystem::create_directories(folder);
  const std::size_t total = kv::kWaveSizeLimit - 1;
  const std::size_t each = total / kv::kWaveFileNames.size();
  for (std::size_t i = 0; i < kv::kWaveFileNames.size(); ++i) {
    const std::size_t size = i + 1 < kv::kWaveFileNames.size() ? each : total - each * i;
    std::ofstream(folder / kv::kWaveFileNames[i], std::ios::binary)
        << std::string(size, static_cast<char>(i));
  }
  kv::UpdateImage image;
  for (auto _ : state) {
    const kv::ImageLoadResult result = kv::loadWaveImage(image, folder);
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(image.checksum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadWaveFiles)->Unit(benchmark::kMillisecond);

}  // namespace
