#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vintrel::bags {

// A file opened for reading at any offset (pread), closed with the object: the bag readers jump
// between chunks and read only what they use.
class PositionalFile {
 public:
  PositionalFile() = default;
  ~PositionalFile();
  PositionalFile(const PositionalFile&) = delete;
  PositionalFile& operator=(const PositionalFile&) = delete;

  bool open(const std::string& path, std::string& error);
  std::uint64_t size() const { return size_; }
  // Reads exactly n bytes at offset into out (resized to n); false on a short read.
  bool read(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out);
  bool read(std::uint64_t offset, std::size_t n, std::uint8_t* out);

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace vintrel::bags
