#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vintrel::bags {

// Reads the fields of one CDR-serialized message: the byte order comes from the 4-byte
// encapsulation header, and each primitive of n bytes starts at a multiple of n counted from the
// first byte after that header. Every read past the end fails and leaves the reader failed.
class CdrReader {
 public:
  // False for data shorter than the header or a representation other than plain CDR.
  bool open(const std::uint8_t* data, std::size_t size, std::string& error);

  bool ok() const { return ok_; }
  bool bigEndian() const { return bigEndian_; }
  // Bytes after the header read so far (where the reader stopped).
  std::size_t offset() const { return pos_; }
  std::size_t left() const { return ok_ ? size_ - pos_ : 0; }

  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(read(4)); }
  double f64();
  // Skips count float64s (a fixed array).
  bool skipF64(std::size_t count);
  // A string: uint32 length including the NUL, the bytes, the NUL. Fails for a length past the
  // message or a missing terminator.
  std::string string();
  // A sequence's element count, refused (the reader fails) when even elements of minBytes each
  // could not fit in what is left.
  std::uint32_t sequenceCount(std::size_t minBytes);
  // What went wrong, for the first failure.
  const std::string& failure() const { return failure_; }

 private:
  std::uint64_t read(std::size_t n);
  bool align(std::size_t n);
  void fail(const std::string& why);

  const std::uint8_t* data_ = nullptr;  // first byte after the encapsulation header
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool bigEndian_ = false;
  bool ok_ = false;
  std::string failure_;
};

}  // namespace vintrel::bags
