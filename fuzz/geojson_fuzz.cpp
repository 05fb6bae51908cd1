// Any bytes as a route graph (GeoJSON): reading never crashes, never nests or allocates without
// bound, and a graph it accepts keeps the rules (nodes and edges, unique ids, edges naming nodes)
// and reads back the same after writing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "route/RouteGeoJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vintrel;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool strict : {true, false}) {
    RouteGraph graph;
    std::string error;
    RouteReadOptions options;
    options.refuseBrokenLinks = strict;
    if (!parseRouteGeoJson(text, graph, error, options)) {
      if (error.empty() || !graph.empty()) std::abort();
      continue;
    }
    if (graph.nodes.empty() || graph.edges.empty()) std::abort();
    if (!strict) continue;
    std::set<std::uint32_t> ids, nodes;
    for (const RouteNode& node : graph.nodes) {
      if (!ids.insert(node.id).second) std::abort();
      nodes.insert(node.id);
    }
    for (const RouteEdge& edge : graph.edges)
      if (!ids.insert(edge.id).second || !nodes.count(edge.start) || !nodes.count(edge.end))
        std::abort();
    RouteGraph again;
    if (!parseRouteGeoJson(routeGeoJsonText(graph), again, error) ||
        again.nodes.size() != graph.nodes.size() || again.edges.size() != graph.edges.size())
      std::abort();
  }
  return 0;
}
