#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vintrel {

// The distinct values a grid's narrow tiles hold, up to 256, each known by its one-byte code.
// Values are told apart by their bits, so a code reads back exactly the value written (0.0 and
// -0.0, or two NaNs, are different values here). Codes never change once given.
template <typename Cell>
class ValueTable {
 public:
  static constexpr int kCodes = 256;
  // Cells the table can serve: those whose bits are a 4- or 8-byte integer.
  static constexpr bool kServes =
      std::is_trivially_copyable_v<Cell> && (sizeof(Cell) == 4 || sizeof(Cell) == 8);

  ValueTable() { slots_.fill(0); }

  // The value's code, given one if it has none yet; -1 once all 256 codes are taken.
  int codeOf(Cell value) {
    const Bits bits = std::bit_cast<Bits>(value);
    if (lastValid_ && bits == lastBits_) return lastCode_;
    std::size_t slot = slotOf(bits);
    while (slots_[slot] != 0) {
      const int code = slots_[slot] - 1;
      if (std::bit_cast<Bits>(values_[static_cast<std::size_t>(code)]) == bits)
        return remember(bits, code);
      slot = (slot + 1) & (kSlots - 1);
    }
    if (count_ == kCodes) return -1;
    values_[static_cast<std::size_t>(count_)] = value;
    slots_[slot] = static_cast<std::int16_t>(count_ + 1);
    return remember(bits, count_++);
  }

  // The values by code; entries past count() are unused.
  const Cell* values() const { return values_.data(); }
  int count() const { return count_; }

 private:
  using Bits = std::conditional_t<sizeof(Cell) == 8, std::uint64_t, std::uint32_t>;
  static constexpr std::size_t kSlots = 1024;  // a quarter full at most: short probes

  static std::size_t slotOf(Bits bits) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(bits) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 54);  // the top 10 bits
  }
  int remember(Bits bits, int code) {
    lastBits_ = bits;
    lastCode_ = code;
    lastValid_ = true;
    return code;
  }

  std::array<Cell, kCodes> values_{};
  std::array<std::int16_t, kSlots> slots_{};  // code + 1 by hash of the bits, 0 for none
  int count_ = 0;
  Bits lastBits_ = 0;  // the last value looked up: runs of one value skip the search
  int lastCode_ = 0;
  bool lastValid_ = false;
};

}  // namespace vintrel
