/*
 * Checks an input path with stat before readers open it, and turns errno values into text.
 */
#include "grid/InputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vintrel {

std::string systemReason(int error) {
  char text[256] = {};
  // The GNU strerror_r returns the text, which may or may not be the buffer.
  const char* reason = strerror_r(error, text, sizeof text);
  // A null result falls back to "error" and the number, as in "error 2".
  return reason ? std::string(reason) : std::string("error ") + std::to_string(error);
}

bool checkInputFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (path.empty()) {
    error = "no file named";
    return false;
  }
  // stat follows symbolic links, so a link to a regular file passes.
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot open " + path + ": " + systemReason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? path + " is a folder, not a file"
                                  : path + " is not a regular file";
    return false;
  }
  return true;
}

}  // namespace vintrel
