// Small helpers shared by the fuzz targets: an input reader, invariant checks
// that stop the run, a scratch folder per process, whole-file reads and writes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "protocol/protocol.h"

namespace kv::fuzz {

// Aborts, so that libFuzzer keeps the input, when an invariant does not hold.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A folder of its own for the process, removed when the process ends;
// libFuzzer's workers and forks each get theirs.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kvupdate-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "scratch folder created");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads fields off the front of a fuzz input; an exhausted input yields zeros
// and empty spans, so every harness can parse any input.
class InputReader {
 public:
  explicit InputReader(ByteSpan input) : rest_(input) {}

  Byte byte() {
    if (rest_.empty()) return 0;
    const Byte value = rest_.front();
    rest_ = rest_.subspan(1);
    return value;
  }
  ByteSpan bytes(std::size_t count) {
    const ByteSpan taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }
  ByteSpan rest() const { return rest_; }
  bool empty() const { return rest_.empty(); }

 private:
  ByteSpan rest_;
};

// Replaces whatever stands at `path` (a file or a folder) with a file.
inline void writeFile(const std::filesystem::path& path, ByteSpan bytes) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  require(file.good(), "scratch file written");
}

// The whole file as it stands; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace kv::fuzz
