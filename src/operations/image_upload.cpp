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
  DeviceSession session = context.sessionFor(window);
  if (!session.beginSession()) return false;

  UpdateImage& image = context.image;
  if (kind == ImageKind::Database) scrambleDatabaseImage(image, context.keys);
  const Opcode begin =
      kind == ImageKind::Database ? opcode::kBeginDatabaseUpload : opcode::kBeginWaveUpload;
  if (!session.sendCommand(begin, static_cast<std::uint32_t>(image.size), image.checksum))
    return false;

  // Blocks go out back to back: the device takes them at the line's pace and
  // acknowledges none. Only whole blocks change the status line. A stop
  // comes between blocks and sends no exit token: the device would take it
  // as image data.
  const ByteSpan contents = image.contents();
  const std::size_t blocks = (contents.size() + kUploadBlockSize - 1) / kUploadBlockSize;
  {
    ProgressScope progress(context.progress, blocks);
    for (std::size_t block = 0; block < blocks; ++block) {
      if (session.stopRequested())
        return session.stopNow(
            kind == ImageKind::Database ? text::kDatabaseUploadStopped : text::kWaveUploadStopped,
            false);
      const std::size_t offset = block * kUploadBlockSize;
      const ByteSpan bytes =
          contents.subspan(offset, std::min(kUploadBlockSize, contents.size() - offset));
      if (!session.sendBlock(bytes)) return false;
      if (bytes.size() == kUploadBlockSize)
        window.setFieldText(DisplayField::StatusLine, blockStatus(block));
      progress.advance(block + 1);
    }
  }

  // The verdict: a checksum error reported anywhere before the done token.
  if (!session.waitForToken()) return false;
  const bool checksumBad = session.checksumBadSeen();

  // A device that reported a bad checksum is refreshed as any other; the
  // user learns of the bad upload even when that refresh fails.
  const bool refreshed = queryDeviceInfo(session, context.keys, context.keysFromDevice);
  if (refreshed) session.endSession();
  if (checksumBad) {
    window.showMessage(text::kChecksumError);
    return false;
  }
  return refreshed;
}

}  // namespace kv
