// A file written beside its final name and put in its place only when
// finished, as a lock file is: a reader never sees half of it, an earlier
// file stays as it was until then, and a link or pipe of that name is
// replaced itself, never followed. A finished file that can not take the
// target's place is kept beside it, never thrown away.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "files/exclusive_file.h"

namespace kv {

// How long a target that another program holds open (a search indexer, a
// virus scanner, an editor) is waited for before the new file is kept
// beside it instead.
inline constexpr std::chrono::milliseconds kReplacePatience{3000};

// The platform's ways of getting a finished file onto the disk and into its
// place. A test gives its own to fail as another system's would.
struct FinishingCalls {
  std::function<std::error_code(std::FILE*)> sync = syncToDisk;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>
      moveOver = kv::moveOver;
  std::chrono::milliseconds patience = kReplacePatience;
};

class ReplacingFile {
 public:
  explicit ReplacingFile(std::filesystem::path target, FinishingCalls calls = {});
  // Removes the temporary file unless it was committed or kept.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates a new temporary file beside the target, exclusively. False when
  // none can be created, or when the target is a folder that it could never
  // replace.
  [[nodiscard]] bool create();
  // False from the first write that fails (a full disk, say) on.
  [[nodiscard]] bool write(std::string_view text);
  // Finishes the temporary file, writes it through to the disk and renames it
  // over the target, trying again for a while as long as the target is held.
  // False when it did not replace the target: the file is then lost if it
  // could not be finished, or kept (see keptAs) if it was.
  [[nodiscard]] bool commit();
  // Removes the temporary file; the target stays as it was.
  void discard();
  // Why the creation, the first write that failed or the commit failed, in
  // the system's words ("File too large"); empty when nothing failed or the
  // system gave no reason.
  const std::error_code& error() const { return error_; }
  // Where a finished file that could not replace the target was kept:
  // "Dump-new.txt" beside "Dump.txt", or its temporary name where even that
  // could not be had. Empty when it replaced the target or was lost.
  const std::filesystem::path& keptAs() const { return kept_; }
  // Whether the target that could not be replaced is read-only, as Windows
  // never replaces such a file.
  bool targetReadOnly() const { return targetReadOnly_; }

 private:
  bool finishTemporary();
  std::error_code replaceTarget();
  void keepBeside();

  std::filesystem::path target_;
  FinishingCalls calls_;
  std::filesystem::path temporary_;
  std::filesystem::path kept_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool targetReadOnly_ = false;
  std::error_code error_;
};

}  // namespace kv
