#include "grid/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vintrel {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kLongestToken = 4096;  // longer runs of characters are not numbers

// Blank, tab, line feed, vertical tab, form feed, carriage return.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

void appendG6(std::string& out, double value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::general, 6);
  out.append(text.data(), result.ptr);
}

char* G6Writer::write(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (!valid_ || bits != lastBits_) {
    const auto result = std::to_chars(text_, text_ + sizeof text_, value,
                                      std::chars_format::general, 6);
    length_ = static_cast<std::size_t>(result.ptr - text_);
    lastBits_ = bits;
    valid_ = true;
  }
  std::memcpy(out, text_, kRoom);  // a fixed-size copy is cheaper than one of the exact length
  return out + length_;
}

void G6Writer::append(std::string& out, double value) {
  char text[kRoom];
  out.append(text, write(text, value));
}

std::string formatG6(double value) {
  std::string out;
  appendG6(out, value);
  return out;
}

std::string formatFixed(double value, int decimals) {
  // The widest text: 309 digits before the point, 20 after, a sign and the terminator.
  char text[340];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 20), value);
  std::string out(text);
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos)
    out.erase(0, 1);
  return out;
}

TokenReader::TokenReader(std::istream& in) : in_(in), buffer_(kChunk + kLongestToken) {}

bool TokenReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    consumed_ += begin_;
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
  // A token is parsed in place; near the end of the buffer, read on first so that a token of up
  // to the longest length is never cut in two.
  if (end_ - begin_ < kLongestToken && !eof_) fill();
  return true;
}

namespace {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Plain decimals of at most 15 digits ("0", "0.5", "-12.25"), the bulk of every map file, read
// without the general conversion: mantissa and power of ten are exact doubles, so one division
// rounds exactly as the general conversion does. Returns nullptr when the text needs the latter.
inline const char* parseShortDecimal(const char* p, const char* last, double& value) {
  bool negative = false;
  if (p < last && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  const char* integerStart = p;
  while (p < last && static_cast<unsigned>(*p - '0') < 10u)
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
  const auto integerDigits = p - integerStart;
  std::ptrdiff_t decimals = 0;
  if (p < last && *p == '.') {
    const char* fractionStart = ++p;
    while (p < last && static_cast<unsigned>(*p - '0') < 10u)
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
    decimals = p - fractionStart;
  }
  const auto digits = integerDigits + decimals;
  if (digits == 0 || digits > 15) return nullptr;  // (a longer mantissa may have wrapped: unused)
  if (p < last && (*p == 'e' || *p == 'E')) return nullptr;
  const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace

TokenReader::Result TokenReader::readDouble(double& value) {
  if (!prepareToken()) return Result::End;
  const char* first = buffer_.data() + begin_;
  const char* last = buffer_.data() + end_;
  if (const char* end = parseShortDecimal(first, last, value)) {
    begin_ = static_cast<std::size_t>(end - buffer_.data());
    return Result::Number;
  }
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

std::size_t TokenReader::readDoubles(double* out, std::size_t count) {
  std::size_t n = 0;
  while (n < count) {
    if (!eof_ && end_ - begin_ < kLongestToken) fill();
    // A token starting at least the longest token's length before the end of the buffer (or
    // anywhere once the input has ended) is whole: plain decimals, the bulk of every map file,
    // are read right here, without the per-token checks of readDouble.
    const char* const data = buffer_.data();
    const std::size_t safeEnd = eof_ ? end_ : (end_ > kLongestToken ? end_ - kLongestToken : 0);
    std::size_t i = begin_;
    while (n < count && i < safeEnd) {
      if (isSpace(data[i])) {
        ++i;
        continue;
      }
      const auto digit = static_cast<unsigned>(data[i] - '0');
      if (digit < 10 && i + 1 < end_ && isSpace(data[i + 1])) {  // "0", "1": most cells of a map
        out[n++] = digit;
        i += 2;
        continue;
      }
      const char* stop = parseShortDecimal(data + i, data + end_, out[n]);
      if (!stop) break;
      i = static_cast<std::size_t>(stop - data);
      ++n;
    }
    const bool progressed = i != begin_;
    begin_ = i;
    if (n == count) break;
    if (progressed && i >= safeEnd) continue;  // the buffer's tail: read on first
    // Any other token (an exponent, many digits, not a number) or the very end of the input.
    if (readDouble(out[n]) != Result::Number) break;
    ++n;
  }
  return n;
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
