/*
 * Turns one compressed chunk into bytes without letting the output buffer grow past the size the
 * caller states. grow enlarges out in doubling steps bounded by that size. The zstd and lz4 paths
 * decode in a loop into the free tail of out and grow it whenever it fills. Once out reaches the
 * stated size, one more decode into a small probe buffer checks that the frame gives nothing
 * further. Contexts are created on first use and reset at each call, so one instance serves many
 * chunks, one call at a time.
 */
#include "bags/Decompressor.h"

#include <algorithm>
#include <cstring>

#include <lz4frame.h>
#include <zstd.h>

namespace vintrel::bags {

namespace {

// The output grows in steps of at least this much, doubling, up to the stated size.
constexpr std::size_t kFirstStep = 64 * 1024;

// Makes room for more output: returns false once the stated size is filled.
bool grow(std::vector<std::uint8_t>& out, std::size_t used, std::uint64_t statedSize) {
  // A stated size of 0 refuses growth at once, so the caller goes straight to probing.
  if (used >= statedSize) return false;
  // With a stated size of 200000: used 0 gives 65536, 65536 gives 131072, then 131072 gives
  // min(200000, 262144) = 200000, and at 200000 grow returns false.
  const std::size_t next =
      static_cast<std::size_t>(std::min<std::uint64_t>(statedSize, std::max(kFirstStep, used * 2)));
  out.resize(next);
  return true;
}

}  // namespace

Decompressor::Decompressor() = default;

Decompressor::~Decompressor() {
  if (zstd_) ZSTD_freeDCtx(zstd_);
  if (lz4_) LZ4F_freeDecompressionContext(lz4_);
}

bool Decompressor::decompress(Codec codec, const std::uint8_t* input, std::size_t inputSize,
                              std::uint64_t statedSize, bool truncated,
                              std::vector<std::uint8_t>& out, std::string& error) {
  switch (codec) {
    case Codec::None:
      // A truncated uncompressed chunk may be shorter than stated; a complete one must match it
      // exactly.
      if (!truncated && inputSize != statedSize) {
        error = "an uncompressed chunk whose size differs from its stated size";
        return false;
      }
      // At most statedSize bytes are copied, even when more input is present.
      out.assign(input, input + std::min<std::uint64_t>(inputSize, statedSize));
      return true;
    case Codec::Zstd:
      return zstd(input, inputSize, statedSize, truncated, out, error);
    case Codec::Lz4:
      return lz4(input, inputSize, statedSize, truncated, out, error);
  }
  // Reached only for a value outside the three codecs.
  return false;
}

bool Decompressor::zstd(const std::uint8_t* input, std::size_t inputSize, std::uint64_t statedSize,
                        bool truncated, std::vector<std::uint8_t>& out, std::string& error) {
  if (!zstd_) zstd_ = ZSTD_createDCtx();
  if (!zstd_) {
    error = "no memory for a zstd decoder";
    return false;
  }
  // Resetting the session drops state left by an earlier frame, including one that failed partway.
  ZSTD_DCtx_reset(zstd_, ZSTD_reset_session_only);
  // A frame that states its content size gets its buffer at once when the size agrees.
  const unsigned long long content = ZSTD_getFrameContentSize(input, inputSize);
  // A frame header claiming more than the stated size is refused before anything is allocated.
  if (content != ZSTD_CONTENTSIZE_ERROR && content != ZSTD_CONTENTSIZE_UNKNOWN && content > statedSize) {
    error = "a zstd chunk that decompresses to more than its stated size";
    return false;
  }
  std::size_t used = 0;
  out.clear();
  // The buffer is sized once to the frame's own size. A truncated frame may never reach that size,
  // so it grows step by step instead.
  if (content != ZSTD_CONTENTSIZE_ERROR && content != ZSTD_CONTENTSIZE_UNKNOWN && !truncated)
    out.resize(static_cast<std::size_t>(content));
  ZSTD_inBuffer in{input, inputSize, 0};
  for (;;) {
    if (used == out.size() && !grow(out, used, statedSize)) {
      // Full: any further output is more than stated.
      std::uint8_t probe = 0;
      ZSTD_outBuffer extra{&probe, 1, 0};
      const std::size_t rc = ZSTD_decompressStream(zstd_, &extra, &in);
      // Any byte landing in the probe means the frame holds more than was stated.
      if (!ZSTD_isError(rc) && extra.pos > 0) {
        error = "a zstd chunk that decompresses to more than its stated size";
        return false;
      }
      // A return of 0 means the frame ended exactly at the stated size.
      if (!ZSTD_isError(rc) && rc == 0) break;
      if (truncated) break;
      // Not truncated: leftover input, an unfinished frame or a decode error are all refused.
      if (ZSTD_isError(rc) || in.pos < in.size || rc != 0) {
        error = "a zstd chunk that does not end where its frame ends";
        return false;
      }
      break;
    }
    // The output window starts at used, so earlier output is kept.
    ZSTD_outBuffer o{out.data(), out.size(), used};
    const std::size_t rc = ZSTD_decompressStream(zstd_, &o, &in);
    used = o.pos;
    if (ZSTD_isError(rc)) {
      out.resize(used);
      // For truncated input, a decode error marks where the cut falls; the prefix decoded before
      // it is the result.
      if (truncated) return true;
      error = std::string("a zstd chunk that does not decompress (") + ZSTD_getErrorName(rc) + ")";
      return false;
    }
    if (rc == 0) break;  // the frame ended
    // All input was taken and space remains, yet the frame has not ended: the input stops inside
    // the frame.
    if (in.pos == in.size && o.pos < o.size) {
      // Every byte went in and the frame wants more.
      if (truncated) break;
      out.resize(used);
      error = "a zstd chunk whose frame is cut short";
      return false;
    }
  }
  out.resize(used);
  // Catches a frame that ended before filling the stated size, for example 900 bytes out of 1000
  // stated.
  if (!truncated && used != statedSize) {
    error = "a zstd chunk that decompresses to " + std::to_string(used) + " bytes, not the " +
            std::to_string(statedSize) + " stated";
    return false;
  }
  return true;
}

bool Decompressor::lz4(const std::uint8_t* input, std::size_t inputSize, std::uint64_t statedSize,
                       bool truncated, std::vector<std::uint8_t>& out, std::string& error) {
  // On a failed create, lz4_ is reset to null so the next call tries again.
  if (!lz4_ && LZ4F_isError(LZ4F_createDecompressionContext(&lz4_, LZ4F_VERSION))) {
    lz4_ = nullptr;
    error = "no memory for an LZ4 decoder";
    return false;
  }
  // Resetting drops state left by an earlier frame, including one that failed partway.
  LZ4F_resetDecompressionContext(lz4_);
  out.clear();
  std::size_t used = 0;
  std::size_t consumed = 0;
  bool ended = false;
  while (consumed < inputSize) {
    if (used == out.size() && !grow(out, used, statedSize)) {
      // Full: the frame must end here without giving more.
      std::uint8_t probe[16];
      std::size_t probeSize = sizeof probe;
      std::size_t inSize = inputSize - consumed;
      const std::size_t rc = LZ4F_decompress(lz4_, probe, &probeSize, input + consumed, &inSize, nullptr);
      // consumed advances by whatever the probe took, even when it produced no output.
      consumed += inSize;
      if (!LZ4F_isError(rc) && probeSize > 0) {
        error = "an LZ4 chunk that decompresses to more than its stated size";
        return false;
      }
      if (!LZ4F_isError(rc) && rc == 0) ended = true;
      if (LZ4F_isError(rc) && !truncated) {
        error = std::string("an LZ4 chunk that does not decompress (") + LZ4F_getErrorName(rc) + ")";
        return false;
      }
      // Otherwise the loop probes again: it can still take trailing bytes, such as an end mark,
      // that give no output.
      if (inSize == 0 || LZ4F_isError(rc) || ended) break;
      continue;
    }
    std::size_t outSize = out.size() - used;
    std::size_t inSize = inputSize - consumed;
    const std::size_t rc = LZ4F_decompress(lz4_, out.data() + used, &outSize, input + consumed, &inSize, nullptr);
    // LZ4F_decompress rewrites outSize and inSize with the bytes it wrote and read.
    used += outSize;
    consumed += inSize;
    if (LZ4F_isError(rc)) {
      out.resize(used);
      if (truncated) return true;
      error = std::string("an LZ4 chunk that does not decompress (") + LZ4F_getErrorName(rc) + ")";
      return false;
    }
    // A return of 0 means the frame is complete.
    if (rc == 0) {
      ended = true;
      break;
    }
    // Neither input taken nor output made: nothing more can come from this input.
    if (inSize == 0 && outSize == 0) break;  // no progress: the input ran out
  }
  out.resize(used);
  // A truncated chunk returns whatever came out, even when the frame did not end.
  if (truncated) return true;
  if (!ended) {
    error = "an LZ4 chunk whose frame is cut short";
    return false;
  }
  // Catches a frame that ended before filling the stated size.
  if (used != statedSize) {
    error = "an LZ4 chunk that decompresses to " + std::to_string(used) + " bytes, not the " +
            std::to_string(statedSize) + " stated";
    return false;
  }
  return true;
}

}  // namespace vintrel::bags
