#pragma once

#include <cstdint>
#include <string>

namespace vintrel {

// How a file reader that stops at the first token that is not a number ended: stored files rely
// on that stop, but a reading that ends before the data its header promised is reported to the
// user as a warning.
struct ReadStop {
  bool early = false;           // the reading ended before the end of the data
  bool atNonNumber = false;     // at a token that is not a number, else at the end of the file
  bool refused = false;         // at a value whose cell the map cannot hold (past its budget)
  std::uint64_t read = 0;       // values read
  std::uint64_t promised = 0;   // values the header promised (0: the format has no header)
  std::uint64_t offset = 0;     // byte of the file where the reading stopped
  std::string reason;           // why, when neither the end nor a non-number stopped it

  // One line for the user: "only 12 of 5000 cells of in.map were read: ..."; empty when the
  // reading was not early. what names the values ("cells", "points", "segments").
  std::string describe(const std::string& path, const std::string& what) const;
};

}  // namespace vintrel
