#include "LargeMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace {

using namespace meshbridge;

TEST(LargeMemory, FaultingInKeepsWhatABlockHolds) {
  for (const std::size_t size : {std::size_t{1000}, kLargeBlockSize, 5 * kLargeBlockSize + 123}) {
    SCOPED_TRACE(size);
    TLargeBlock block(size);
    auto* words = reinterpret_cast<std::uint32_t*>(block.Data());
    const std::size_t count = size / sizeof(std::uint32_t);
    // the first half written before, the second while another thread faults the block in
    for (std::size_t i = 0; i < count / 2; ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    std::thread faulting([&] { FaultIn(block.Data(), block.Size()); });
    for (std::size_t i = count / 2; i < count; ++i) words[i] = static_cast<std::uint32_t>(i * 2654435761u);
    faulting.join();
    FaultIn(block.Data(), block.Size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < count; ++i) changed += words[i] != static_cast<std::uint32_t>(i * 2654435761u);
    EXPECT_EQ(changed, 0u);
  }
}

}  // namespace
