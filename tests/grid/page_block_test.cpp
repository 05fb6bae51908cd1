#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "grid/PageBlock.h"

namespace vintrel {
namespace {

// Blocks below and above the size that is taken straight from the system: a zeroed one reads zero
// bytes everywhere (a fresh heap block may hold a freed block's bytes), every byte can be written
// and read back, and a move hands the memory over whole.
TEST(PageBlock, ZeroedBlocksOfEverySizeReadZeroAndMovesHandTheMemoryOver) {
  // The heap block is filled and freed first, so that a block of its size would reuse its bytes.
  for (const std::size_t bytes : {std::size_t{4096}, std::size_t{(2u << 20) - 64}, std::size_t{(2u << 20) + 8}, std::size_t{9u << 20}}) {
    {
      PageBlock dirty(bytes);
      std::memset(dirty.data(), 0xab, bytes);
    }
    PageBlock block(bytes, true);
    ASSERT_NE(block.data(), nullptr);
    ASSERT_EQ(block.bytes(), bytes);
    auto* at = static_cast<std::uint8_t*>(block.data());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 64, 0u) << bytes;
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < bytes; ++i) nonZero += at[i] != 0;
    EXPECT_EQ(nonZero, 0u) << bytes;
    for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(i * 7);

    PageBlock moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.bytes(), 0u);
    ASSERT_EQ(moved.data(), at);
    PageBlock assigned;
    assigned = std::move(moved);
    EXPECT_EQ(moved.data(), nullptr);
    ASSERT_EQ(assigned.data(), at);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes; ++i) wrong += at[i] != static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(wrong, 0u) << bytes;
  }
  EXPECT_EQ(PageBlock(0, true).data(), nullptr);
}

}  // namespace
}  // namespace vintrel
