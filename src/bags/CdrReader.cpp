/*
 * Reads CDR-encoded fields out of one message. open checks the 4-byte encapsulation header and
 * picks the byte order. Each read then aligns to its own size relative to the payload start,
 * checks the bounds and assembles the value byte by byte. Failure is sticky: the first fail
 * records its reason and byte offset, and every later read returns zero or empty.
 */
#include "bags/CdrReader.h"

#include <bit>
#include <cstring>

namespace vintrel::bags {

bool CdrReader::open(const std::uint8_t* data, std::size_t size, std::string& error) {
  // Cleared first, so a reader whose open fails refuses every read.
  ok_ = false;
  if (size < 4) {
    error = "a message of " + std::to_string(size) + " bytes has no CDR header";
    return false;
  }
  // Bytes 0-1 name the representation: 0x0000 big-endian CDR, 0x0001 little-endian CDR.
  if (data[0] != 0 || data[1] > 1) {
    error = "a message in an encoding other than plain CDR (representation " +
            std::to_string(int(data[0])) + "." + std::to_string(int(data[1])) + ")";
    return false;
  }
  // Bytes 2-3 are skipped; positions count from byte 4, where CDR alignment starts.
  bigEndian_ = data[1] == 0;
  data_ = data + 4;
  size_ = size - 4;
  pos_ = 0;
  ok_ = true;
  failure_.clear();
  return true;
}

void CdrReader::fail(const std::string& why) {
  // Only the first failure is kept; 4 is added so the offset counts from the start of the whole
  // message.
  if (ok_) failure_ = why + " at byte " + std::to_string(pos_ + 4);
  ok_ = false;
}

bool CdrReader::align(std::size_t n) {
  // Rounds up to a multiple of n: at pos 5 an 8-byte read moves to 8; at pos 8 it stays.
  const std::size_t padded = (pos_ + n - 1) / n * n;
  if (padded > size_) {
    fail("a message cut short");
    return false;
  }
  pos_ = padded;
  return true;
}

std::uint64_t CdrReader::read(std::size_t n) {
  if (!ok_ || !align(n)) return 0;
  if (n > size_ - pos_) {
    fail("a message cut short");
    return 0;
  }
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Big-endian puts the first byte highest: bytes 01 02 read as a u16 give 0x0102, and
    // little-endian gives 0x0201.
    const std::size_t shift = bigEndian_ ? 8 * (n - 1 - i) : 8 * i;
    value |= std::uint64_t(data_[pos_ + i]) << shift;
  }
  pos_ += n;
  return value;
}

double CdrReader::f64() { return std::bit_cast<double>(read(8)); }

bool CdrReader::skipF64(std::size_t count) {
  if (!ok_ || !align(8)) return false;
  // Dividing the bytes left avoids the overflow that count * 8 could cause.
  if (count > (size_ - pos_) / 8) {
    fail("a message cut short");
    return false;
  }
  pos_ += count * 8;
  return true;
}

std::string CdrReader::string() {
  const std::uint32_t length = u32();
  if (!ok_) return {};
  if (length > size_ - pos_) {
    fail("a string length of " + std::to_string(length) + " past the end of its message");
    return {};
  }
  if (length == 0) return {};  // some writers leave the NUL out of an empty string
  // The length includes the NUL: "map" is sent as length 4, the bytes m, a, p and NUL, and comes
  // back as 3 characters.
  if (data_[pos_ + length - 1] != 0) {
    fail("a string without its terminating NUL");
    return {};
  }
  std::string text(reinterpret_cast<const char*>(data_ + pos_), length - 1);
  pos_ += length;
  return text;
}

std::uint32_t CdrReader::sequenceCount(std::size_t minBytes) {
  const std::uint32_t count = u32();
  if (!ok_) return 0;
  // Dividing keeps count * minBytes from overflowing: with 40 bytes left and minBytes 72, any
  // count above 0 fails. A minBytes of 0 skips the check.
  if (minBytes > 0 && count > (size_ - pos_) / minBytes) {
    fail("a sequence of " + std::to_string(count) + " elements larger than the bytes left");
    return 0;
  }
  return count;
}

}  // namespace vintrel::bags
