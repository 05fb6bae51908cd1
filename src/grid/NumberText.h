#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel {

// Writes a number as the C library's %g with precision 6 does ("0.5", "1", "1e+06").
std::string formatG6(double value);
// Appends the same text to out, without allocating a new string.
void appendG6(std::string& out, double value);
// Writes a number with a fixed count of decimals as %.*f does (at most 20), except that a value
// that rounds to zero is "0.000", never "-0.000": the sign of a pose found a hair below zero is
// not a fact the reader should see.
std::string formatFixed(double value, int decimals);

// Appends %g text like appendG6, remembering the last value: map files hold long runs of equal
// values, which then cost a comparison instead of a conversion.
class G6Writer {
 public:
  // The longest text one value takes ("-1.79769e+308" and room to spare).
  static constexpr std::size_t kRoom = 32;

  void append(std::string& out, double value);
  // Writes the text at out, which must have kRoom bytes free; returns the end of the text.
  char* write(char* out, double value);

 private:
  std::uint64_t lastBits_ = 0;
  bool valid_ = false;
  char text_[kRoom] = {};
  std::size_t length_ = 0;
};

// Reads whitespace-separated numbers from a stream, fast and without locale, the way formatted
// stream extraction does: a number ends where its characters end, and whatever follows it is the
// start of the next token. Values that are not finite, or integers outside 32 bits, count as
// tokens that are not numbers, so every reader stops on them the same way.
class TokenReader {
 public:
  enum class Result { Number, NotANumber, End };

  explicit TokenReader(std::istream& in);

  Result readDouble(double& value);
  Result readInt(int& value);

  bool nextDouble(double& value) { return readDouble(value) == Result::Number; }
  // Reads up to count numbers; fewer only at the end or at a token that is not a number.
  std::size_t readDoubles(double* out, std::size_t count);
  bool nextInt(int& value) { return readInt(value) == Result::Number; }

  // Bytes of the input before the next unread character: after a token that is not a number,
  // where that token starts.
  std::uint64_t offset() const { return consumed_ + begin_; }
  // Whether the input has nothing but whitespace left (reads ahead to know).
  bool atEnd() { return !prepareToken(); }

 private:
  // Skips whitespace and makes sure a whole token (up to its end or a size limit) is buffered;
  // false at the end of the input.
  bool prepareToken();
  bool fill();

  std::istream& in_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::uint64_t consumed_ = 0;  // bytes dropped from the front of the buffer
};

}  // namespace vintrel
