// Loads update images from arbitrary files, and checks that the database
// scrambling is undone exactly by the inverse the dump applies.
//
// Input: a kind byte. Even: the database; bit 7 set puts a folder where
// CameraDB.sr should be. Then the keys (serial, 4 bytes least significant
// first; identity length byte; identity bytes) and the rest is CameraDB.sr.
// Odd: the wave files, each a length byte (0xFF: missing, 0xFE: a folder)
// then its bytes; files past the end of the input are empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/database_scrambler.h"
#include "image/image_loader.h"
#include "text/messages.h"

namespace {

using namespace kv;

constexpr Byte kWaveKindBit = 0x01;
constexpr Byte kFolderInsteadBit = 0x80;
constexpr Byte kMissingWave = 0xFF;
constexpr Byte kFolderWave = 0xFE;

struct Rig {
  fuzz::ScratchFolder scratch;
  UpdateImage image;
};

void makeFolder(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::filesystem::create_directory(path, ignored);
}

Byte xorOf(ByteSpan bytes) {
  Byte sum = 0;
  for (const Byte b : bytes) sum ^= b;
  return sum;
}

bool equalBytes(ByteSpan a, ByteSpan b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void fuzzDatabase(Rig& rig, Byte kind, fuzz::InputReader& input) {
  DeviceKeys keys;
  for (unsigned i = 0; i < 4; ++i)
    keys.serial |= static_cast<std::uint32_t>(input.byte()) << (8 * i);
  const ByteSpan identity = input.bytes(input.byte());
  keys.identity.assign(identity.begin(), identity.end());
  const ByteSpan file = input.rest();
  const std::filesystem::path path = rig.scratch.path() / kDatabaseFileName;

  if ((kind & kFolderInsteadBit) != 0) {
    makeFolder(path);
    const ImageLoadResult loaded = loadDatabaseImage(rig.image, rig.scratch.path());
    fuzz::require(!loaded.ok && loaded.message == text::kDatabaseNotRead && rig.image.size == 0,
                  "a folder named CameraDB.sr is refused");
    return;
  }

  fuzz::writeFile(path, file);
  const ImageLoadResult loaded = loadDatabaseImage(rig.image, rig.scratch.path());
  fuzz::require(loaded.ok && loaded.message.empty(), "a small CameraDB.sr loads");
  fuzz::require(equalBytes(rig.image.contents(), file), "the image holds the file's bytes");

  scrambleDatabaseImage(rig.image, keys);
  fuzz::require(rig.image.checksum == xorOf(rig.image.contents()),
                "the checksum covers the scrambled image");

  // What the dump does with the stored form: the mode from the stored header,
  // the header unmasked, every later whole block restored.
  std::uint8_t* bytes = rig.image.bytes.data();
  const ScrambleMode mode = scrambleModeFor(bytes[kModeByteOffset]);
  unmaskHeaderBlock(ScrambleBlock(bytes, kScrambleBlockSize));
  const ScrambleKeys scrambleKeys = scrambleKeysFrom(keys);
  for (std::size_t block = 1; block < file.size() / kScrambleBlockSize; ++block)
    unscrambleBlock(ScrambleBlock(bytes + block * kScrambleBlockSize, kScrambleBlockSize), mode,
                    scrambleKeys);
  fuzz::require(equalBytes(rig.image.contents(), file), "unscrambling gives the file back");
}

void fuzzWaves(Rig& rig, fuzz::InputReader& input) {
  std::vector<Byte> expected;
  std::optional<std::string> refusal;  // the message for the first file that cannot load
  for (const std::string_view name : kWaveFileNames) {
    const std::filesystem::path path = rig.scratch.path() / name;
    const Byte length = input.byte();
    std::optional<std::string> fileRefusal;
    if (length == kMissingWave) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
      fileRefusal = text::waveNotFound(name);
    } else if (length == kFolderWave) {
      makeFolder(path);
      fileRefusal = text::waveNotRead(name);
    } else {
      const ByteSpan contents = input.bytes(length);
      fuzz::writeFile(path, contents);
      expected.insert(expected.end(), contents.begin(), contents.end());
    }
    if (fileRefusal && !refusal) refusal = fileRefusal;
  }

  const ImageLoadResult loaded = loadWaveImage(rig.image, rig.scratch.path());
  if (refusal) {
    fuzz::require(!loaded.ok && loaded.message == *refusal, "the first bad wave file is named");
    fuzz::require(rig.image.size == 0 && rig.image.checksum == 0,
                  "a refused load leaves an empty image");
    return;
  }
  fuzz::require(loaded.ok && loaded.message.empty(), "small wave files load");
  fuzz::require(equalBytes(rig.image.contents(), expected), "the image is the files end to end");
  fuzz::require(rig.image.checksum == xorOf(expected), "the checksum is the XOR of every byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig rig;
  fuzz::InputReader input({data, size});
  const Byte kind = input.byte();
  if ((kind & kWaveKindBit) != 0)
    fuzzWaves(rig, input);
  else
    fuzzDatabase(rig, kind, input);
  return 0;
}
