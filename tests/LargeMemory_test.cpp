#include "LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

}  // namespace
