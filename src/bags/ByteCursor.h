#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vintrel::bags {

// Reads little-endian fields out of a bounded byte range: every read past the end fails and
// leaves the cursor failed, so a record's parser checks once at its end.
class ByteCursor {
 public:
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return pos_; }
  std::size_t left() const { return ok_ ? size_ - pos_ : 0; }
  const std::uint8_t* here() const { return data_ + pos_; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(read(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(read(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
  std::uint64_t u64() { return read(8); }

  bool skip(std::uint64_t n) {
    if (!ok_ || n > size_ - pos_) return ok_ = false;
    pos_ += static_cast<std::size_t>(n);
    return true;
  }

  // A uint32 length and that many bytes.
  std::string string() {
    const std::uint32_t n = u32();
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return text;
  }

 private:
  std::uint64_t read(std::size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= std::uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += n;
    return value;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace vintrel::bags
