#include "grid/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vintrel {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kLongestToken = 4096;  // longer runs of characters are not numbers

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void appendG6(std::string& out, double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::general, 6);
  out.append(text.data(), result.ptr);
}

std::string formatG6(double value) {
  std::string out;
  appendG6(out, value);
  return out;
}

TokenReader::TokenReader(std::istream& in) : in_(in), buffer_(kChunk + kLongestToken) {}

bool TokenReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
  }
  const std::size_t room = buffer_.size() - end_;
  if (room == 0) return false;
  in_.read(buffer_.data() + end_, static_cast<std::streamsize>(room));
  const auto got = static_cast<std::size_t>(in_.gcount());
  if (got == 0) eof_ = true;
  end_ += got;
  return got > 0;
}

bool TokenReader::prepareToken() {
  for (;;) {
    while (begin_ < end_ && isSpace(buffer_[begin_])) ++begin_;
    if (begin_ < end_) break;
    if (!fill()) return false;
  }
  // Make sure the token's end (or the size limit) is in the buffer.
  for (;;) {
    std::size_t i = begin_;
    while (i < end_ && !isSpace(buffer_[i])) ++i;
    if (i < end_ || eof_ || i - begin_ >= kLongestToken) return true;
    if (!fill()) return true;
  }
}

TokenReader::Result TokenReader::readDouble(double& value) {
  if (!prepareToken()) return Result::End;
  const char* first = buffer_.data() + begin_;
  const char* last = buffer_.data() + end_;
  const char* start = first;
  if (start < last && *start == '+') ++start;
  if (start < last && (*start == 'i' || *start == 'I' || *start == 'n' || *start == 'N'))
    return Result::NotANumber;  // "inf" and "nan" are not map values
  if (start < last && *start == '-' && start + 1 < last &&
      (start[1] == 'i' || start[1] == 'I' || start[1] == 'n' || start[1] == 'N'))
    return Result::NotANumber;
  double parsed = 0.0;
  const auto result = std::from_chars(start, last, parsed, std::chars_format::general);
  if (result.ec != std::errc() || !std::isfinite(parsed)) return Result::NotANumber;
  value = parsed;
  begin_ = static_cast<std::size_t>(result.ptr - buffer_.data());
  return Result::Number;
}

TokenReader::Result TokenReader::readInt(int& value) {
  if (!prepareToken()) return Result::End;
  const char* first = buffer_.data() + begin_;
  const char* last = buffer_.data() + end_;
  const char* start = first;
  if (start < last && *start == '+') ++start;
  std::int64_t parsed = 0;
  const auto result = std::from_chars(start, last, parsed);
  if (result.ec != std::errc() || parsed < std::numeric_limits<int>::min() ||
      parsed > std::numeric_limits<int>::max())
    return Result::NotANumber;
  value = static_cast<int>(parsed);
  begin_ = static_cast<std::size_t>(result.ptr - buffer_.data());
  return Result::Number;
}

}  // namespace vintrel
