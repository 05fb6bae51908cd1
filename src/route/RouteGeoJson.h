#pragma once

#include <cstdint>
#include <string>

#include "route/RouteGraph.h"

namespace vintrel {

// How strictly a route graph file is read.
struct RouteReadOptions {
  // Repeated ids and edges naming missing nodes are refused; the checker reads with this off so
  // that it can report them as problems of the graph.
  bool refuseBrokenLinks = true;
};

// The largest route graph file read, and the deepest nesting of its values: beyond them a file is
// refused before it is parsed (the graph of a 400 m x 400 m building of rooms takes 17 MB).
inline constexpr std::int64_t kLargestRouteFileBytes = 64LL * 1024 * 1024;
inline constexpr int kDeepestRouteNesting = 64;
// Coordinates beyond a million kilometres are not a map's.
inline constexpr double kFarthestRouteCoordinate = 1e9;

// Reads a route graph from GeoJSON text, the navigation stack's route server's format. On failure
// graph is untouched and error holds one line naming the feature (its index and id).
bool parseRouteGeoJson(const std::string& text, RouteGraph& graph, std::string& error,
                       const RouteReadOptions& options = {});
// The same from a file, refused unread when it is larger than kLargestRouteFileBytes.
bool readRouteGeoJson(const std::string& path, RouteGraph& graph, std::string& error,
                      const RouteReadOptions& options = {});

// The GeoJSON text of a graph: a FeatureCollection named "graph", one feature a line.
std::string routeGeoJsonText(const RouteGraph& graph);
// Writes it through a temporary file renamed into place; error holds one line on failure.
bool writeRouteGeoJson(const std::string& path, const RouteGraph& graph, std::string& error);

}  // namespace vintrel
