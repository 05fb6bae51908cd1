#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace vintrel {

// Writes a file through a temporary file in the same folder ("NAME.tmp-NNNN") that is renamed
// into place only when the writer succeeded: the temporary file is flushed to the disk before the
// rename and the folder after it, so a failed save or a crash never destroys the file that was
// there nor leaves a half-written one under its name. A replaced file keeps its permissions; a
// symbolic link is followed, so its target is written (the temporary file in the target's folder)
// and the link stays a link; a read-only file is refused, not replaced. A
// temporary file is locked while its save runs; every later save of the same name removes the
// unlocked ones a killed save left behind. False when the file cannot be written; nothing is left
// behind then, and error holds one line with the system's reason.
bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write,
                         std::string& error);
bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write);

// The two halves of writeFileAtomically, for saves of several files that are renamed into place
// together: prepare writes and flushes the locked temporary file, commit renames it into place.
// A prepared file never committed is removed when the object ends.
class PreparedFile {
 public:
  PreparedFile() = default;
  ~PreparedFile();
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  bool prepare(const std::string& path, const std::function<bool(std::ostream&)>& write,
               std::string& error);
  bool commit(std::string& error);
  // The file a commit replaces: the prepared name, or the file its symbolic link points to.
  const std::string& target() const { return path_; }

 private:
  void discard();

  std::string path_;
  std::string temp_;
  int fd_ = -1;
};

// Checks that path can be the target of a save: not a folder, nor a device or FIFO, nor a
// read-only file, in a folder that exists. On false error holds one line. Nothing is written.
bool checkOutputFile(const std::string& path, std::string& error);

// The file a save of path writes: path itself, or the end of the chain of symbolic links it names
// (a link to a file not there yet names the file to make). Empty for a loop of links.
std::string saveTargetOf(const std::string& path);

// Removes the temporary files of saves of path that were killed (unlocked "NAME.tmp-*" files).
void removeStaleTemporaries(const std::string& path);

// Flushes a folder's entries to the disk (after a rename or an unlink in it).
void syncFolderOf(const std::string& path);

}  // namespace vintrel
