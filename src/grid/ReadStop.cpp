/*
 * Builds the single warning line for a reading that stopped early. The opening depends on whether
 * a header promised a count, and the cause on whether a stated reason, a non-number or the file's
 * end stopped the reading.
 */
#include "grid/ReadStop.h"

namespace vintrel {

std::string ReadStop::describe(const std::string& path, const std::string& what) const {
  if (!early) return std::string();
  // With promised 5000, read 12 and what "cells", this reads "only 12 of 5000 cells of in.map were
  // read".
  std::string line = promised > 0 ? "only " + std::to_string(read) + " of " +
                                        std::to_string(promised) + " " + what + " of " + path +
                                        " were read"
                                  : "the reading of " + path + " stopped after " +
                                        std::to_string(read) + " " + what;
  // A stated reason takes precedence over atNonNumber, so the end-of-file text appears only when
  // neither is set.
  if (!reason.empty())
    line += ": " + reason + " (byte " + std::to_string(offset) + ")";
  else if (atNonNumber)
    line += ": byte " + std::to_string(offset) + " starts a value that is not a number";
  else
    line += ": the file ends at byte " + std::to_string(offset);
  line += "; the rest was not read";
  return line;
}

}  // namespace vintrel
