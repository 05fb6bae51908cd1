/*
 * Linear scans over the graph: the first node with a given id, and an id above every node and edge
 * id.
 */
#include "route/RouteGraph.h"

#include <algorithm>

namespace vintrel {

int RouteGraph::nodeIndex(std::uint32_t id) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id) return static_cast<int>(i);
  return -1;
}

std::uint32_t RouteGraph::nextId() const {
  std::uint32_t next = 0;
  // Nodes and edges share one count, so the new id clashes with neither.
  for (const RouteNode& node : nodes) next = std::max(next, node.id + 1);
  for (const RouteEdge& edge : edges) next = std::max(next, edge.id + 1);
  return next;
}

}  // namespace vintrel
