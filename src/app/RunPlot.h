#pragma once

#include <string>
#include <vector>

namespace vintrel {

// One run's series for the run report's plots: per pose, seconds from its start, speed (m/s) and
// clearance (m).
struct RunPlot {
  std::string name;
  std::vector<double> times;
  std::vector<double> speeds;
  std::vector<double> clearances;
};

}  // namespace vintrel
