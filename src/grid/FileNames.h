#pragma once

#include <string>
#include <string_view>

namespace vintrel {

// True when the name's last extension is the given one (".yaml"), upper or lower case alike:
// "OUT.YAML" and "out.Yaml" name the same format as "out.yaml". The compact ".map" and the
// ".gol" goal files keep their exact, case-sensitive test and do not use this.
bool hasExtension(const std::string& path, std::string_view lowerCaseExtension);

}  // namespace vintrel
