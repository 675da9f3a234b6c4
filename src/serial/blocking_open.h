// A blocking open() with a bound: some device nodes (RFCOMM ports) connect
// only during a blocking open, which can take as long as the radio retries.
// POSIX only: implemented in blocking_open_posix.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace kv {

// Opens `path` with `flags` (O_NONBLOCK is the caller's to leave out) on a
// helper thread and waits at most `limit`, or until `cancelled` returns true
// (asked every few milliseconds). Returns the descriptor, or -1 with errno set
// (ETIMEDOUT when the limit passed, ECANCELED when cancelled). A helper still
// blocked when the caller gives up closes whatever it opens later.
int openWithin(const std::filesystem::path& path, int flags, std::chrono::milliseconds limit,
               const std::function<bool()>& cancelled = {});

}  // namespace kv
