#pragma once

#include <string>
#include <string_view>

namespace vintrel {

// The Help menu's texts, in Markdown. The key table is built from the one action table and the
// guide from the README the program was built with, so neither can drift from what they describe.
std::string keyboardShortcutsText();
std::string guideText();
std::string aboutText();

// The README's sections for users: its text with the sections about building, benchmarking and
// the source tree left out (each one a "## " heading and everything up to the next).
std::string userSectionsOf(std::string_view readme);

}  // namespace vintrel
