#include "LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using namespace meshbridge;

TEST(LargeMemory, BlocksAndNewTableElementsAreZero) {
  for (const std::size_t size : {std::size_t{1000}, kLargeBlockSize, 5 * kLargeBlockSize + 123}) {
    SCOPED_TRACE(size);
    // a block written and released first, whose memory the next one may reuse
    TLargeBlock(size).Data()[size - 1] = 'x';
    const TLargeBlock block(size);
    std::size_t nonzero = 0;
    for (std::size_t i = 0; i < size; ++i) nonzero += block.Data()[i] != 0;
    EXPECT_EQ(nonzero, 0u);

    std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>> table(size / 4, 7);
    table = std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>>(size / 4);
    table.resize(size / 2);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0u), static_cast<std::ptrdiff_t>(size / 2));
  }
}

// A size that rounding up to whole blocks would carry past the top of the
// address space, or a table of more elements than it holds, is refused as memory
// that cannot be had.
TEST(LargeMemory, SizesBeyondTheAddressSpaceAreRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops a program that asks operator new for such a size";
#else
  constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  for (const std::size_t size : {kTop, kTop - kLargeBlockSize + 2, kTop / 2 + 1})
    EXPECT_THROW(AllocateLarge(size), std::bad_alloc) << size;
  TLargeAllocator<std::uint64_t> allocator;
  EXPECT_THROW(allocator.allocate(kTop / 4), std::bad_alloc);
#endif
}

}  // namespace
