// Time limits of the serial link.
#pragma once

#include <chrono>

namespace kv {

struct LinkTimeouts {
  // A read returns at the latest this long after it began.
  std::chrono::milliseconds readWindow{100};
  // A write that makes no progress for this long gives up: the device is gone
  // or the line is jammed.
  std::chrono::milliseconds writeStallLimit{3000};
};

}  // namespace kv
