// The one in-memory image that an upload sends to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace kv {

// Hands out memory that the system has already zeroed (calloc maps fresh
// pages for a large block) and leaves it untouched on construction. A full
// image buffer then costs memory only for the pages an image fills: a
// command line serving many ports keeps one buffer per port, and most images
// are far smaller than the buffer.
template <typename T>
struct ZeroedPagesAllocator {
  using value_type = T;
  ZeroedPagesAllocator() = default;
  template <typename U>
  explicit ZeroedPagesAllocator(const ZeroedPagesAllocator<U>& /*other*/) {}

  T* allocate(std::size_t count) {
    if (void* memory = std::calloc(count, sizeof(T))) return static_cast<T*>(memory);
    throw std::bad_alloc();
  }
  void deallocate(T* memory, std::size_t /*count*/) { std::free(memory); }
  // Zero already: calloc's memory is.
  template <typename U>
  void construct(U* /*at*/) {}
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedPagesAllocator&, const ZeroedPagesAllocator&) { return true; }
};

struct UpdateImage {
  static constexpr std::size_t kCapacity = 4 * 1024 * 1024;
  using Bytes = std::vector<std::uint8_t, ZeroedPagesAllocator<std::uint8_t>>;

  Bytes bytes = Bytes(kCapacity);
  std::int32_t size = 0;      // number of valid bytes; the length sent to the device
  std::uint8_t checksum = 0;  // XOR of the image bytes, sent with the begin-upload command

  std::span<const std::uint8_t> contents() const {
    return {bytes.data(), static_cast<std::size_t>(size)};
  }
};

}  // namespace kv
