#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZSTD_DCtx_s;
struct LZ4F_dctx_s;

namespace vintrel::bags {

// Decompresses zstd frames and LZ4 frames into a buffer that grows only as far as the output
// really reaches, never past the size the container states: a hostile size costs nothing until
// data backs it, and a frame that decompresses to more is refused. The contexts are kept between
// calls (a bag holds thousands of chunks).
class Decompressor {
 public:
  Decompressor();
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  enum class Codec { None, Zstd, Lz4 };

  // Decompresses input into out (resized to what came out). With truncated set the input is
  // the start of a frame cut short: what decompresses from it is kept and that is no error.
  // Returns false, with error saying why, for data that is not a frame of the codec, output past
  // statedSize, or (not truncated) output short of statedSize.
  bool decompress(Codec codec, const std::uint8_t* input, std::size_t inputSize,
                  std::uint64_t statedSize, bool truncated, std::vector<std::uint8_t>& out,
                  std::string& error);

 private:
  bool zstd(const std::uint8_t* input, std::size_t inputSize, std::uint64_t statedSize,
            bool truncated, std::vector<std::uint8_t>& out, std::string& error);
  bool lz4(const std::uint8_t* input, std::size_t inputSize, std::uint64_t statedSize,
           bool truncated, std::vector<std::uint8_t>& out, std::string& error);

  ZSTD_DCtx_s* zstd_ = nullptr;
  LZ4F_dctx_s* lz4_ = nullptr;
};

}  // namespace vintrel::bags
