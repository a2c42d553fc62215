/*
 * Chooses by size alone between operator new and the system's mapping; no block records where it
 * came from, so ReleaseLarge must be given the same size that AllocateLarge was asked for.
 */
#include "LargeMemory.h"

#include <cstring>

#include "Platform.h"

namespace meshbridge {

namespace {

std::size_t MappedSize(std::size_t size) { return (size + kLargeBlockSize - 1) / kLargeBlockSize * kLargeBlockSize; }

// under AddressSanitizer every block comes from operator new, so that it is checked
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif

bool IsMapped(std::size_t size) { return kMapLargeBlocks && size >= kLargeBlockSize; }

}  // namespace

void* AllocateLarge(std::size_t size) {
  if (!IsMapped(size)) return std::memset(::operator new(size), 0, size);
  // MappedSize adds kLargeBlockSize - 1 before it divides; a size this near the top would wrap
  // round to a far too small mapping.
  if (size > static_cast<std::size_t>(-1) - kLargeBlockSize) throw std::bad_alloc();
  void* block = MapMemory(MappedSize(size));
  if (!block) throw std::bad_alloc();
  return block;
}

void ReleaseLarge(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!IsMapped(size))
    ::operator delete(block);
  else
    UnmapMemory(block, MappedSize(size));
}

}  // namespace meshbridge
