/*
 * Reads binary 8-bit PGM and non-interlaced PNG of at most 8 bits a sample one row at a time, and
 * writes grey or RGBA PNG one row at a time through libpng. open sniffs the first eight bytes and
 * checks the header's size against maxPixels and the file's length. It then returns a PgmRows that
 * copies raw bytes or a PngRows that drives libpng, each owning its FILE. Every libpng call sits
 * in a small function whose setjmp catches the long jump from pngError, which first copies
 * libpng's message into a PngErrorText owned by the reader or writer. Opening tells the caller to
 * read height() rows, to fall back to readRgbaImage, or to stop with error.
 */
#include "interop/ImageRows.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "grid/InputFile.h"

namespace vintrel {

namespace {

// A 1 MiB stdio buffer set on each opened file, so the many small header and row reads come from
// memory.
constexpr std::size_t kFileBuffer = 1 << 20;

// Closes the FILE when its FilePointer goes, on whichever return open takes.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// The PNM header's next number, skipping blanks and comments; false at anything else.
bool readHeaderNumber(std::FILE* file, std::int64_t& value) {
  int c = std::getc(file);
  for (;;) {
    // A comment runs to its line end; the newline ending it is skipped as a blank on the next
    // pass, and EOF ends the loop and fails the digit check.
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::getc(file);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      c = std::getc(file);
    } else {
      break;
    }
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    // The check runs before the value grows, so it can never overflow; too-large sizes are refused
    // later by sizeFits. For "P5 4 3 255\n" the three calls give 4, 3 and 255, and the last one
    // consumes the '\n', leaving the file at the raster.
    if (value > (std::int64_t{1} << 40)) return false;
    value = value * 10 + (c - '0');
    c = std::getc(file);
  }
  // The one blank after the last number of the header is its end; the raster follows.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class PgmRows : public ImageRowReader {
 public:
  // Only maxValue 255 passes open, so each pixel is one byte and a row is exactly width bytes.
  PgmRows(FilePointer file, int width, int height) : file_(std::move(file)) {
    width_ = width;
    height_ = height;
    channels_ = 1;
  }

  bool readRow(std::uint8_t* row, std::string& error) override {
    const auto wanted = static_cast<std::size_t>(width_);
    // A short read, at end of file or on an error, fails the row.
    if (std::fread(row, 1, wanted, file_.get()) != wanted) {
      error = "cannot read the image " + path_ + ": it ends before its last row";
      return false;
    }
    return true;
  }

 private:
  FilePointer file_;
};

// libpng reports errors by a long jump: the functions that call into it hold no object with a
// destructor, and the jump lands in them.
struct PngErrorText {
  // A fixed buffer, so the error path allocates nothing; snprintf cuts longer messages to 255
  // characters and ends them with a terminator.
  char text[256] = {};
};

// The error pointer given at creation is the owner's PngErrorText; png_longjmp returns to the
// setjmp of whichever wrapper is running, which then returns false or 0.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof(error->text), "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop a read or write.
void pngWarning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colourType = 0;
  int interlace = 0;
};

bool readPngHeader(png_structp png, png_infop info, PngHeader* header) {
  // setjmp must sit in the function that makes the libpng call; after a jump it returns nonzero
  // and this returns false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colourType,
               &header->interlace, nullptr, nullptr);
  return true;
}

// Sets 8-bit grey, grey and alpha, RGB or RGBA rows; the number of channels, or 0 on an error.
int setPngTransforms(png_structp png, png_infop info) {
  // A jump returns 0, which prepare treats as failure.
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_expand(png);  // palettes to RGB, grey below 8 bits to 8, transparency chunks to alpha
  png_read_update_info(png, info);
  return png_get_channels(png, info);
}

bool readPngRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

class PngRows : public ImageRowReader {
 public:
  explicit PngRows(FilePointer file) : file_(std::move(file)) {
    // If creation fails png_ or info_ stays null: start then returns false and the destructor
    // frees only what exists.
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, pngError, pngWarning);
    if (png_) info_ = png_create_info_struct(png_);
    if (info_) png_init_io(png_, file_.get());
  }
  ~PngRows() override {
    if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  }
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;

  // Reads the header; false when the image is not one these rows handle (the general decoder
  // reports what is wrong with it, if anything).
  bool start(std::int64_t& width, std::int64_t& height) {
    // info_ is only set once png_ is, so this also covers a failed png_.
    if (!info_) return false;
    PngHeader header;
    if (!readPngHeader(png_, info_, &header)) return false;
    // 16-bit or interlaced images return false before open sets Refused, so the caller gets
    // NotStreamed and the general decoder.
    if (header.depth > 8 || header.interlace != PNG_INTERLACE_NONE) return false;
    width = header.width;
    height = header.height;
    return true;
  }

  bool prepare() {
    channels_ = setPngTransforms(png_, info_);
    // After png_set_expand a row is width times channels bytes; a palette image 100 wide becomes
    // RGB with 300. readRow fills the caller's buffer, which is sized width() * channels(), with
    // libpng's row bytes, so any other row length sends the image to the general decoder.
    return channels_ >= 1 && channels_ <= 4 &&
           png_get_rowbytes(png_, info_) == static_cast<std::size_t>(width_) * channels_;
  }

  // Must come before prepare, which compares the row bytes with width_.
  void setSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  bool readRow(std::uint8_t* row, std::string& error) override {
    if (readPngRow(png_, row)) return true;
    error = "cannot read the image " + path_ + ": " + error_.text;
    return false;
  }

 private:
  FilePointer file_;
  PngErrorText error_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The io pointer is the ostream set in writePngHeader; a failed write raises png_error, which
// jumps back to the wrapper that is running.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
  if (!out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length)))
    png_error(png, "the file cannot be written");
}

// Nothing is flushed here.
void pngFlush(png_structp) {}

bool writePngHeader(png_structp png, png_infop info, std::ostream* out, int width, int height,
                    int channels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, pngWrite, pngFlush);
  // Maps are large areas of a few levels: the fastest compression keeps saving at the speed of
  // the disk and still shrinks them many times over.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // Any channel count but 1 is written as RGBA; writePngRows lets only 1 or 4 through.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // Writes the signature and the IHDR chunk before any row.
  png_write_info(png, info);
  return true;
}

bool writePngRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool writePngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// The write structures of libpng, freed when the writing ends however it ends.
class PngWriter {
 public:
  PngWriter() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, pngError, pngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngWriter() {
    if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  const char* errorText() const { return error_.text; }

 private:
  PngErrorText error_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Each side is checked before the product: with maxPixels 1,000,000, 2000 x 600 fits side by side
// but its 1,200,000 pixels are refused.
bool sizeFits(const std::string& path, std::int64_t width, std::int64_t height,
              std::int64_t maxPixels, std::string& error) {
  if (width < 1 || height < 1) {
    error = "the image " + path + " has no pixels";
    return false;
  }
  if (width > maxPixels || height > maxPixels || width * height > maxPixels) {
    error = "the image " + path + " (" + std::to_string(width) + " x " + std::to_string(height) +
            " pixels) is larger than a map can hold";
    return false;
  }
  return true;
}

std::string shorterThanHeader(const std::string& path, std::int64_t width, std::int64_t height) {
  return "cannot read the image " + path + ": it is shorter than the " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels its header gives";
}

}  // namespace

std::unique_ptr<ImageRowReader> ImageRowReader::open(const std::string& path,
                                                     std::int64_t maxPixels, Opening& opening,
                                                     std::string& error) {
  // Every early return before a header is understood leaves NotStreamed, and readRgbaImage then
  // gives the reason.
  opening = Opening::NotStreamed;
  std::string reason;
  if (!checkInputFile(path, reason)) return nullptr;  // the general reader says why
  std::error_code code;
  const auto fileSize = static_cast<std::int64_t>(std::filesystem::file_size(path, code));
  // The same limit as readRgbaImage: 24 bytes a pixel, plus 1 MiB for headers and chunks.
  const std::uint64_t longest = static_cast<std::uint64_t>(maxPixels) * 24u + (1u << 20);
  if (code || static_cast<std::uint64_t>(fileSize) > longest) return nullptr;
  FilePointer file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  std::setvbuf(file.get(), nullptr, _IOFBF, kFileBuffer);
  unsigned char magic[8] = {};
  if (std::fread(magic, 1, 8, file.get()) != 8) return nullptr;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(magic, kPng, 8) == 0) {
    // Rewinds so libpng reads the signature itself, since no signature bytes are declared as
    // already read.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return nullptr;
    auto rows = std::make_unique<PngRows>(std::move(file));
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!rows->start(width, height)) return nullptr;
    // From here a failure is this image's own, so Refused with error set.
    opening = Opening::Refused;
    if (!sizeFits(path, width, height, maxPixels, error)) return nullptr;
    // A PNG's compressed data take at least a byte for every 1032 bytes of rows of 1-bit pixels.
    if (width * height > (fileSize + 64) * 8 * 1032) {
      error = shorterThanHeader(path, width, height);
      return nullptr;
    }
    rows->setSize(static_cast<int>(width), static_cast<int>(height));
    if (!rows->prepare()) {
      // A transform libpng cannot set up goes back to the general decoder.
      opening = Opening::NotStreamed;
      return nullptr;
    }
    rows->path_ = path;
    opening = Opening::Ready;
    return rows;
  }
  // Only binary P5 is streamed; the other PNM kinds go to readRgbaImage.
  if (magic[0] != 'P' || magic[1] != '5') return nullptr;
  // Skips the "P5" of the eight bytes already read.
  if (std::fseek(file.get(), 2, SEEK_SET) != 0) return nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t maxValue = 0;
  if (!readHeaderNumber(file.get(), width) || !readHeaderNumber(file.get(), height) ||
      !readHeaderNumber(file.get(), maxValue) || maxValue != 255)
    return nullptr;
  opening = Opening::Refused;
  if (!sizeFits(path, width, height, maxPixels, error)) return nullptr;
  // After the blank that ends maxValue the position is the raster's start: "P5\n4 3\n255\n" gives
  // 11, so the file needs at least 11 + 12 = 23 bytes.
  const long rasterStart = std::ftell(file.get());
  if (rasterStart < 0 || fileSize - rasterStart < width * height) {
    error = shorterThanHeader(path, width, height);
    return nullptr;
  }
  opening = Opening::Ready;
  auto rows = std::make_unique<PgmRows>(std::move(file), static_cast<int>(width),
                                        static_cast<int>(height));
  rows->path_ = path;
  return rows;
}

bool writePngRows(std::ostream& out, int width, int height, int channels,
                  const std::function<void(int row, std::uint8_t* pixels)>& fillRow,
                  std::string& error) {
  if (width < 1 || height < 1 || (channels != 1 && channels != 4)) {
    error = "no pixels to write";
    return false;
  }
  // The writer frees the libpng structures on every return.
  PngWriter writer;
  if (!writer.info()) {
    error = "cannot encode the image: out of memory";
    return false;
  }
  // One row buffer, width times channels bytes, reused for every row.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * channels);
  bool ok = writePngHeader(writer.png(), writer.info(), &out, width, height, channels);
  for (int r = 0; ok && r < height; ++r) {
    fillRow(r, row.data());
    ok = writePngRow(writer.png(), row.data()) && out.good();  // a stopped save fails its stream
  }
  // The end chunk is written only when every row succeeded.
  ok = ok && writePngEnd(writer.png(), writer.info());
  if (!ok) error = std::string("cannot encode the image: ") + writer.errorText();
  return ok;
}

}  // namespace vintrel
