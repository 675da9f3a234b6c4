#include "operations/image_upload.h"

#include <algorithm>
#include <string>

#include "image/database_scrambler.h"
#include "operations/device_info.h"
#include "operations/operation_texts.h"

namespace kv {
namespace {

// The device erases its flash while the first blocks arrive.
constexpr std::size_t kEraseBlocks = 2;

std::string blockStatus(std::size_t block) {
  return block < kEraseBlocks ? std::string(text::kEraseFlash)
                              : std::to_string(block) + std::string(text::kPageSuffix);
}

}  // namespace

bool uploadImage(UpdaterContext& context, WindowServices& window, ImageKind kind) {
  DeviceSession session(*context.link, context.buffer, window, context.limits.session);
  if (!session.beginSession()) return false;

  UpdateImage& image = context.image;
  if (kind == ImageKind::Database) scrambleDatabaseImage(image, context.keys);
  const Opcode begin =
      kind == ImageKind::Database ? opcode::kBeginDatabaseUpload : opcode::kBeginWaveUpload;
  if (!session.sendCommand(begin, static_cast<std::uint32_t>(image.size), image.checksum))
    return false;

  // Blocks go out back to back: the device takes them at the line's pace and
  // acknowledges none. Only whole blocks change the status line.
  const ByteSpan contents = image.contents();
  const std::size_t blocks = (contents.size() + kUploadBlockSize - 1) / kUploadBlockSize;
  {
    ProgressScope progress(context.progress, blocks);
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::size_t offset = block * kUploadBlockSize;
      const ByteSpan bytes =
          contents.subspan(offset, std::min(kUploadBlockSize, contents.size() - offset));
      if (!session.sendBlock(bytes)) return false;
      if (bytes.size() == kUploadBlockSize)
        window.setFieldText(DisplayField::StatusLine, blockStatus(block));
      progress.advance(block + 1);
    }
  }

  // Once reported, a checksum error stands, whatever the device says after it.
  bool checksumBad = false;
  const bool finished = session.readReplies([&checksumBad](ByteSpan reply) {
    checksumBad = checksumBad || token::kChecksumBad.matches(reply);
    return token::kDone.matches(reply);
  });
  if (!finished) return false;

  if (!queryDeviceInfo(session, context.keys)) return false;
  session.endSession();
  if (checksumBad) {
    window.showMessage(text::kChecksumError);
    return false;
  }
  return true;
}

}  // namespace kv
