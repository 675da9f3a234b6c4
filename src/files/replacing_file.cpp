#include "files/replacing_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "files/exclusive_file.h"

namespace kv {
namespace {

// Names are drawn at random, so that two tools in one folder never meet.
constexpr int kNameAttempts = 16;

// What the C runtime left in errno after a failed call; nothing when it left
// no reason there.
std::error_code systemError() {
  return errno != 0 ? std::error_code(errno, std::generic_category()) : std::error_code();
}

// The longest file name the systems allow: 255 bytes on Linux, 255 UTF-16
// units on Windows. Counted in UTF-8 bytes everywhere, which are never fewer
// than UTF-16 units: a Windows file that lives on a Linux disk (Wine, a
// shared folder) must fit there too.
constexpr std::size_t kNameLimit = 255;

std::string randomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char text[24];
  std::snprintf(text, sizeof text, ".%016llx.tmp", static_cast<unsigned long long>(random()));
  return text;
}

// The target's name and `suffix`, beside it. A target whose name is near the
// limit gives up the end of its name, on a character's border, so that the
// temporary name is never too long where the target's is not.
std::filesystem::path temporaryName(const std::filesystem::path& target,
                                    const std::string& suffix) {
  std::u8string name = target.filename().u8string();
  const std::u8string tail(suffix.begin(), suffix.end());
  if (name.size() + tail.size() > kNameLimit) {
    std::size_t keep = kNameLimit - tail.size();
    // A UTF-8 continuation byte carries on the character begun before it.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return target.parent_path() / std::filesystem::path(name + tail);
}

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
  discard();
}

bool ReplacingFile::create() {
  failed_ = false;
  error_.clear();
  std::error_code error;
  if (std::filesystem::is_directory(target_, error)) {
    error_ = std::make_error_code(std::errc::is_a_directory);
    return false;
  }
  for (int attempt = 0; attempt < kNameAttempts && !file_; ++attempt) {
    temporary_ = temporaryName(target_, randomSuffix());
    error_.clear();
    file_ = createNewFile(temporary_, error_);
  }
  if (!file_) temporary_.clear();
  return file_ != nullptr;
}

bool ReplacingFile::write(std::string_view text) {
  if (!file_ || failed_) return false;
  errno = 0;
  failed_ = std::fwrite(text.data(), 1, text.size(), file_) != text.size();
  if (failed_) error_ = systemError();
  return !failed_;
}

bool ReplacingFile::commit() {
  if (!file_ || failed_) return false;
  errno = 0;
  const bool flushed = std::fflush(file_) == 0;
  if (!flushed) error_ = systemError();
  const bool closed = std::fclose(file_) == 0 && flushed;
  if (!closed && !error_) error_ = systemError();
  file_ = nullptr;
  if (closed) error_ = moveOver(temporary_, target_);
  if (!closed || error_) {
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    std::error_code error;
    std::filesystem::remove(temporary_, error);
    temporary_.clear();
  }
}

}  // namespace kv
