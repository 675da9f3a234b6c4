#include "files/replacing_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "files/exclusive_file.h"

namespace kv {
namespace {

// How long a refused rename waits before it is tried again.
constexpr std::chrono::milliseconds kReplaceRetryPause{100};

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

// `head` and `tail` as one name, beside the target. A head that would make
// the name too long gives up its end, on a character's border, so that a
// name made from the target's is never too long where the target's is not.
std::filesystem::path besideTarget(const std::filesystem::path& target, std::u8string head,
                                   const std::u8string& tail) {
  if (head.size() + tail.size() > kNameLimit) {
    std::size_t keep = kNameLimit - std::min(tail.size(), kNameLimit);
    // A UTF-8 continuation byte carries on the character begun before it.
    while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;
    head.resize(keep);
  }
  return target.parent_path() / std::filesystem::path(head + tail);
}

std::filesystem::path temporaryName(const std::filesystem::path& target,
                                    const std::string& suffix) {
  return besideTarget(target, target.filename().u8string(),
                      std::u8string(suffix.begin(), suffix.end()));
}

// "Dump-new.txt" for "Dump.txt": a name that says what it holds and still
// opens as the target does.
std::filesystem::path keptName(const std::filesystem::path& target) {
  return besideTarget(target, target.stem().u8string(), u8"-new" + target.extension().u8string());
}

// Windows refuses to replace a read-only file; waiting will not change that.
bool isReadOnly(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::is_regular_file(status) &&
         (status.permissions() & std::filesystem::perms::owner_write) ==
             std::filesystem::perms::none;
}

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target, FinishingCalls calls)
    : target_(std::move(target)), calls_(std::move(calls)) {}

ReplacingFile::~ReplacingFile() {
  discard();
}

bool ReplacingFile::create() {
  failed_ = false;
  targetReadOnly_ = false;
  error_.clear();
  kept_.clear();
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
  if (!finishTemporary()) {
    discard();
    return false;
  }
  error_ = replaceTarget();
  if (error_) {
    keepBeside();
    return false;
  }
  temporary_.clear();
  return true;
}

// Flushed, on the disk and closed, or the first reason it is not.
bool ReplacingFile::finishTemporary() {
  errno = 0;
  bool finished = std::fflush(file_) == 0;
  if (!finished) error_ = systemError();
  if (finished) {
    error_ = calls_.sync(file_);
    finished = !error_;
  }
  errno = 0;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && finished) error_ = systemError();
  file_ = nullptr;
  return finished && closed;
}

// Another program that holds the target open (and lets others read it)
// mostly lets go within a moment, so a refused rename is tried again for a
// while.
std::error_code ReplacingFile::replaceTarget() {
  const auto giveUp = std::chrono::steady_clock::now() + calls_.patience;
  for (;;) {
    const std::error_code error = calls_.moveOver(temporary_, target_);
    targetReadOnly_ = error && isReadOnly(target_);
    if (!error || targetReadOnly_ || std::chrono::steady_clock::now() >= giveUp) return error;
    std::this_thread::sleep_for(kReplaceRetryPause);
  }
}

// The new file is whole: it stays under a name of its own, whole too, and
// under its temporary name where even that can not be had.
void ReplacingFile::keepBeside() {
  const std::filesystem::path beside = keptName(target_);
  kept_ = calls_.moveOver(temporary_, beside) ? temporary_ : beside;
  temporary_.clear();
}

void ReplacingFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) removeFile(temporary_);
  temporary_.clear();
}

}  // namespace kv
