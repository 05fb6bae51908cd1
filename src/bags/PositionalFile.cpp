/*
 * Holds a read-only descriptor and reads at explicit offsets with pread, so no shared file
 * position moves between reads. open records the size once, and every read is checked against that
 * size.
 */
#include "bags/PositionalFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintrel::bags {

PositionalFile::~PositionalFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool PositionalFile::open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // A failing fstat or a file that is not regular (a directory, a pipe) is refused; the descriptor
  // stays open until the destructor closes it.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  // The readers go through the file from front to back in large reads.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

bool PositionalFile::read(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out) {
  out.resize(n);
  return read(offset, n, out.data());
}

bool PositionalFile::read(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
  // Written as n > size_ - offset so that offset + n cannot overflow; a read past the recorded
  // size fails without touching the file.
  if (offset > size_ || n > size_ - offset) return false;
  std::size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked for, so the loop goes on from where it stopped. An
    // interrupted call is retried; zero bytes (end of file) or any other error fails.
    const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vintrel::bags
