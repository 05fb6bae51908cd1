#pragma once

#include <string>

namespace vintrel {

// Whether path names a regular file that can be read: a FIFO, a device or a folder named as an
// input would hang the reading or never end it, so readers refuse them before opening. On false,
// error holds one line with the reason ("... is not a regular file", or the system's reason).
bool checkInputFile(const std::string& path, std::string& error);

// The system's reason for the last failed call (errno) as a phrase: "Permission denied".
std::string systemReason(int error);

}  // namespace vintrel
