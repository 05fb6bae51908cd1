/*
 * Implements atomic saves: a PreparedFile checks the target, follows symbolic links to the file
 * the save replaces, removes unlocked temporaries that killed saves left, then creates a fresh
 * "NAME.tmp-N" file exclusively. It locks that file, copies the old file's permissions and writes
 * the caller's output through a FileBuffer that stops at the first write error or stop request.
 * prepare fsyncs the data; commit syncs the folder, renames the temporary over the target and
 * syncs the folder again. A failure at any step unlinks the temporary, and writeFileAtomically
 * just chains prepare and commit.
 */
#include "grid/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <streambuf>
#include <vector>

#include "grid/FileWork.h"
#include "grid/InputFile.h"

namespace vintrel {

namespace {

namespace fs = std::filesystem;

// An output buffer over a file descriptor that remembers the first write error's errno.
class FileBuffer : public std::streambuf {
 public:
  // The put area is 64 KiB; overflow and sync both hand it to drain, which writes it out and
  // resets it.
  explicit FileBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    // The full area is emptied before the pending character goes in; a failed drain returns eof,
    // so the ostream sets badbit and prepare sees the failure.
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    // A save asked to stop ends at its next chunk; the temporary file is then removed.
    if (error_ == 0 && fileWorkStopped()) error_ = ECANCELED;
    const char* data = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // A partial write advances data and loops, and EINTR retries. After an error the area is still
    // reset, so later output is accepted but discarded.
    while (left > 0 && error_ == 0) {
      const ssize_t wrote = ::write(fd_, data, left);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        break;
      }
      data += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Closes a descriptor at the end of a scope.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A bare file name has an empty parent, so "map.txt" gives ".".
std::string folderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Only base + ".tmp-" followed by one or more digits and nothing else matches: for "map.txt",
// "map.txt.tmp-42" matches, but "map.txt.tmp-" and "map.txt.tmp-4a" do not.
bool isTemporaryOf(const std::string& name, const std::string& base) {
  const std::string prefix = base + ".tmp-";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

}  // namespace

void syncFolderOf(const std::string& path) {
  // When the folder cannot be opened the sync is skipped and nothing is reported.
  FileDescriptor folder{::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) ::fsync(folder.fd);
}

void removeStaleTemporaries(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  if (base.empty()) return;
  std::error_code code;
  fs::directory_iterator entries(folderOf(path), code);
  // A folder that cannot be listed ends the cleanup quietly.
  if (code) return;
  bool removed = false;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!isTemporaryOf(name, base) || !entry.is_regular_file(code)) continue;
    // A save in progress holds its temporary file locked; a killed one left it unlocked.
    FileDescriptor file{::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    // LOCK_NB makes a file held by a running save be skipped rather than waited for; the lock goes
    // when the descriptor closes at the end of the loop body.
    if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(entry.path().c_str()) == 0) removed = true;
  }
  // One folder sync covers all removals.
  if (removed) syncFolderOf(path);
}

std::string saveTargetOf(const std::string& path) {
  fs::path target = path;
  // The system's own limit on links followed in one lookup; more is a loop.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    // A path lstat cannot find ends the chain too, so a link to a file not yet there yields that
    // file's name.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target.string();
    std::error_code code;
    const fs::path link = fs::read_symlink(target, code);
    if (code) return target.string();
    // A relative link resolves against the link's own folder: "d/a" pointing to "b" gives "d/b".
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return std::string();
}

bool checkOutputFile(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no file named to write";
    return false;
  }
  struct stat info {};
  // stat follows links, so a link to a folder or device is refused here too; a path that does not
  // exist passes, and only its folder is checked.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = "cannot write " + path + ": " + systemReason(EISDIR);
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      error = "cannot write " + path + ": it is not a regular file";
      return false;
    }
    // A rename would replace a read-only file (only its folder's permissions count): refuse it,
    // the administrator's too, who may write anything.
    if ((info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
      error = "cannot write " + path + ": the file is read-only";
      return false;
    }
  } else if (errno == ELOOP) {
    error = "cannot write " + path + ": " + systemReason(ELOOP);
    return false;
  }
  struct stat folder {};
  const std::string folderPath = folderOf(path);
  if (::stat(folderPath.c_str(), &folder) != 0) {
    error = "cannot write " + path + ": " + systemReason(errno);
    return false;
  }
  if (!S_ISDIR(folder.st_mode)) {
    error = "cannot write " + path + ": " + systemReason(ENOTDIR);
    return false;
  }
  return true;
}

PreparedFile::~PreparedFile() {
  if (fd_ >= 0) {
    ::unlink(temp_.c_str());
    ::close(fd_);
  }
}

bool PreparedFile::prepare(const std::string& path, const std::function<bool(std::ostream&)>& write,
                           std::string& error) {
  // A second prepare on a prepared object fails without setting error.
  if (fd_ >= 0) return false;
  if (!checkOutputFile(path, error)) return false;
  // A link stays a link: its target is what gets replaced, through a temporary file beside it.
  path_ = saveTargetOf(path);
  if (path_.empty() || !checkOutputFile(path_, error)) {
    // Only an empty target means a loop of links; otherwise checkOutputFile has already filled
    // error.
    if (path_.empty()) error = "cannot write " + path + ": " + systemReason(ELOOP);
    return false;
  }
  struct stat old {};
  // The old file's mode is read before the temporary exists, for fchmod below.
  const bool replacing = ::stat(path_.c_str(), &old) == 0;
  removeStaleTemporaries(path_);

  std::random_device seed;
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    // O_EXCL makes a name already taken fail with EEXIST, which draws another suffix, up to 16
    // tries; any other error stops at once.
    temp_ = path_ + ".tmp-" + std::to_string(seed() % 1000000000u);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error = "cannot write " + path + ": " + systemReason(errno);
    return false;
  }
  ::flock(fd_, LOCK_EX);  // tells later saves that this temporary file is in use
  // Without this the new file gets 0666 less the umask.
  if (replacing) ::fchmod(fd_, old.st_mode & 07777);  // the replaced file's permissions

  FileBuffer buffer(fd_);
  bool written = false;
  {
    std::ostream out(&buffer);
    written = write(out);  // an exception leaves the destructor to remove the temporary file
    out.flush();
    written = written && out.good();
  }
  int reason = buffer.error();
  // A buffer error takes precedence; fsync runs only when everything was written.
  if (reason == 0 && written && ::fsync(fd_) != 0) reason = errno;
  if (reason != 0 || !written) {
    // A writer that returned false with no system error gets a message without a reason.
    error = "cannot write " + path + (reason != 0 ? ": " + systemReason(reason) : std::string());
    discard();
    return false;
  }
  return true;
}

bool PreparedFile::commit(std::string& error) {
  if (fd_ < 0) return false;
  // The first sync records the temporary's folder entry before the rename, the second records the
  // rename itself.
  syncFolderOf(path_);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + systemReason(errno);
    discard();
    return false;
  }
  syncFolderOf(path_);
  ::close(fd_);
  // Closing drops the lock; fd_ = -1 keeps the destructor and discard from unlinking the name now
  // gone.
  fd_ = -1;
  return true;
}

void PreparedFile::discard() {
  // Without a prepared file nothing happens, so a discard after commit or a failure does no harm.
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write,
                         std::string& error) {
  PreparedFile file;
  // commit runs only after a successful prepare; both report into the same error.
  return file.prepare(path, write, error) && file.commit(error);
}

bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  std::string error;
  // The error text is dropped.
  return writeFileAtomically(path, write, error);
}

}  // namespace vintrel
