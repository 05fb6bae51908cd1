/*
 * Tests whether a path ends with an extension, ignoring the path's case; the extension must
 * already be lower case.
 */
#include "grid/FileNames.h"

#include <cctype>

namespace vintrel {

bool hasExtension(const std::string& path, std::string_view lowerCaseExtension) {
  // An empty extension matches any path.
  if (path.size() < lowerCaseExtension.size()) return false;
  const std::size_t start = path.size() - lowerCaseExtension.size();
  for (std::size_t i = 0; i < lowerCaseExtension.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[start + i])) !=
        static_cast<unsigned char>(lowerCaseExtension[i]))
      return false;
  return true;
}

}  // namespace vintrel
