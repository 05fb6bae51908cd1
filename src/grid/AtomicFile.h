#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace vintrel {

// Writes a file through a temporary file in the same folder that is renamed into place only when
// the writer succeeded and everything reached the disk, so a failed save never destroys the file
// that was there. False when the file cannot be written; nothing is left behind then.
bool writeFileAtomically(const std::string& path, const std::function<bool(std::ostream&)>& write);

}  // namespace vintrel
