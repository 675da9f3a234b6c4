#include "image/image_loader.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "image/input_file_stream.h"
#include "text/messages.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Both limits must leave the whole image inside the buffer, so that a file that passes its size
// test can be read straight into place.
static_assert(kDatabaseSizeLimit <= static_cast<std::int64_t>(UpdateImage::kCapacity));
static_assert(kWaveSizeLimit <= static_cast<std::int64_t>(UpdateImage::kCapacity));

enum class OpenOutcome { Opened, NotFound, NotReadable };

// An input file opened for reading, with the length it had when opened.
struct InputFile {
  std::unique_ptr<InputFileStream> stream;
  std::uintmax_t length = 0;
};

OpenOutcome openInput(const fs::path& path, InputFile& file) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return OpenOutcome::NotFound;
  // Only a regular file has a length that can be tested before reading. Anything else (a
  // directory, a pipe, a device) is refused before it is opened: opening a pipe would block.
  if (!fs::is_regular_file(status)) return OpenOutcome::NotReadable;

  file.stream = std::make_unique<InputFileStream>(path);
  // It exists, so a refused open (no permission) is a file that can not be read.
  if (!*file.stream) return OpenOutcome::NotReadable;
  file.length = fs::file_size(path, error);
  if (error) return OpenOutcome::NotReadable;
  return OpenOutcome::Opened;
}

// The length is taken from the file system, so a file that yields fewer bytes than it claims (it
// shrank, or it is a kernel file that reports a nominal size) must be caught here; otherwise
// whatever the buffer held before would be sent in place of the missing bytes.
bool readWhole(InputFile& file, std::span<std::uint8_t> destination) {
  const auto wanted = static_cast<std::streamsize>(destination.size());
  file.stream->read(reinterpret_cast<char*>(destination.data()), wanted);
  return file.stream->gcount() == wanted;
}

ImageLoadResult refused(std::string message) {
  return {false, std::move(message)};
}

}  // namespace

ImageLoadResult loadDatabaseImage(UpdateImage& image, const fs::path& folder) {
  image.size = 0;

  InputFile file;
  switch (openInput(folder / kDatabaseFileName, file)) {
    case OpenOutcome::Opened:
      break;
    case OpenOutcome::NotFound:
      return refused(std::string{text::kDatabaseNotFound});
    case OpenOutcome::NotReadable:
      return refused(std::string{text::kDatabaseNotRead});
  }

  // Tested before a byte is read, so the length of the file never matters to memory use.
  if (file.length >= static_cast<std::uintmax_t>(kDatabaseSizeLimit)) {
    return refused(std::string{text::kDatabaseTooLarge});
  }
  if (!readWhole(file, std::span{image.bytes}.first(static_cast<std::size_t>(file.length)))) {
    return refused(std::string{text::kDatabaseNotRead});
  }

  image.size = static_cast<std::int32_t>(file.length);
  return {true, {}};
}

ImageLoadResult loadWaveImage(UpdateImage& image, const fs::path& folder) {
  image.size = 0;
  image.checksum = 0;

  std::uintmax_t total = 0;
  std::uint8_t checksum = 0;
  for (const std::string_view name : kWaveFileNames) {
    InputFile file;
    switch (openInput(folder / name, file)) {
      case OpenOutcome::Opened:
        break;
      case OpenOutcome::NotFound:
        return refused(text::waveNotFound(name));
      case OpenOutcome::NotReadable:
        return refused(text::waveNotRead(name));
    }

    // The running total is tested before the file is read, so a file that would not fit is never
    // read. The total before it is below the limit, and no file's length comes near the top of
    // the range, so the sum cannot wrap.
    const std::uintmax_t offset = total;
    total += file.length;
    if (total >= static_cast<std::uintmax_t>(kWaveSizeLimit)) {
      return refused(std::string{text::kWaveTooLarge});
    }
    // Both below the limits tested above, so they fit a 32-bit size too.
    const auto contents = std::span{image.bytes}.subspan(static_cast<std::size_t>(offset),
                                                         static_cast<std::size_t>(file.length));
    if (!readWhole(file, contents)) {
      return refused(text::waveNotRead(name));
    }
    for (const std::uint8_t byte : contents) checksum ^= byte;
  }

  image.size = static_cast<std::int32_t>(total);
  image.checksum = checksum;
  return {true, {}};
}

}  // namespace kv
