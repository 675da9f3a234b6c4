// Throughput of the database scrambling and of its inverse over the largest image a database file
// may give (one byte under the limit), for each mode. The argument is the mode: 0 serial-keyed,
// 1 identity-keyed, 2 key string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/database_scrambler.h"
#include "image/image_loader.h"

namespace {

constexpr auto kLargestDatabase = static_cast<std::int32_t>(kv::kDatabaseSizeLimit - 1);
// Byte 14 of a file that selects each mode once masked.
constexpr std::uint8_t kModeBytes[] = {0x00, 0x6A, 0x3C};

const kv::DeviceKeys kKeys{0x12345678, "KV-0001-TEST"};

kv::UpdateImage plainImage(std::int64_t mode) {
  kv::UpdateImage image;
  std::mt19937 random(7);
  for (std::int32_t i = 0; i < kLargestDatabase; ++i) {
    image.bytes[i] = static_cast<std::uint8_t>(random());
  }
  image.bytes[kv::kModeByteOffset] = kModeBytes[mode];
  image.size = kLargestDatabase;
  return image;
}

// Measures one database upload's preparation as the upload does it: a fresh copy of the loaded
// bytes (the copy stands in for the reload, since scrambling works in place and masks the header
// each time), then masking, scrambling and the checksum. BM_CopyImage times the copy alone;
// the scrambling's own cost is the difference.
void BM_ScrambleImage(benchmark::State& state) {
  const kv::UpdateImage plain = plainImage(state.range(0));
  kv::UpdateImage image = plain;
  for (auto _ : state) {
    std::memcpy(image.bytes.data(), plain.bytes.data(), static_cast<std::size_t>(plain.size));
    kv::scrambleDatabaseImage(image, kKeys);
    benchmark::DoNotOptimize(image.checksum);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kLargestDatabase);
}
BENCHMARK(BM_ScrambleImage)->DenseRange(0, 2);

void BM_CopyImage(benchmark::State& state) {
  const kv::UpdateImage plain = plainImage(0);
  kv::UpdateImage image = plain;
  for (auto _ : state) {
    std::memcpy(image.bytes.data(), plain.bytes.data(), static_cast<std::size_t>(plain.size));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kLargestDatabase);
}
BENCHMARK(BM_CopyImage);

// Measures what the flash dump does to an image read back: unmask the header and restore every
// whole block after it, one call per block. The work does not depend on the bytes, so the same
// buffer is restored over and over without reloading it.
void BM_UnscrambleImage(benchmark::State& state) {
  kv::UpdateImage image = plainImage(state.range(0));
  kv::scrambleDatabaseImage(image, kKeys);
  const kv::ScrambleMode mode = kv::scrambleModeFor(image.bytes[kv::kModeByteOffset]);
  const kv::ScrambleKeys keys = kv::scrambleKeysFrom(kKeys);
  const std::size_t blocks = static_cast<std::size_t>(image.size) / kv::kScrambleBlockSize;
  for (auto _ : state) {
    kv::unmaskHeaderBlock(kv::ScrambleBlock{image.bytes.data(), kv::kScrambleBlockSize});
    for (std::size_t b = 1; b < blocks; ++b) {
      kv::unscrambleBlock(kv::ScrambleBlock{image.bytes.data() + b * kv::kScrambleBlockSize,
                                            kv::kScrambleBlockSize},
                          mode, keys);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(blocks) *
                          static_cast<std::int64_t>(kv::kScrambleBlockSize));
}
BENCHMARK(BM_UnscrambleImage)->DenseRange(0, 2);

}  // namespace
