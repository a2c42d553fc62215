#include "LargeMemory.h"

#include <sys/mman.h>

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
  if (!IsMapped(size)) return ::operator new(size);
  if (size > static_cast<std::size_t>(-1) - kLargeBlockSize) throw std::bad_alloc();
  void* block = ::mmap(nullptr, MappedSize(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // a hint only: without huge pages the block works the same
  (void)::madvise(block, MappedSize(size), MADV_HUGEPAGE);
  return block;
}

void FaultIn([[maybe_unused]] const void* block, [[maybe_unused]] std::size_t size) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (block && IsMapped(size)) (void)::madvise(const_cast<void*>(block), MappedSize(size), MADV_POPULATE_WRITE);
#endif
}

void ReleaseLarge(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (!IsMapped(size))
    ::operator delete(block);
  else
    ::munmap(block, MappedSize(size));
}

}  // namespace meshbridge
