#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vintrel {

// A place of a route graph: world coordinates in metres (the frame of the map's .yaml origin).
struct RouteNode {
  std::uint32_t id = 0;
  double x = 0.0;
  double y = 0.0;
  std::string frame = "map";
  nlohmann::json metadata = nlohmann::json::object();
  nlohmann::json operations = nlohmann::json::object();
};

// A one-way link between two nodes, named by their ids; a two-way link is two edges.
struct RouteEdge {
  std::uint32_t id = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  double cost = 0.0;
  bool overridable = true;
  nlohmann::json metadata = nlohmann::json::object();
  nlohmann::json operations = nlohmann::json::object();
};

// The nodes and edges of a route network, as the navigation stack's route server reads them.
struct RouteGraph {
  std::vector<RouteNode> nodes;
  std::vector<RouteEdge> edges;

  bool empty() const { return nodes.empty() && edges.empty(); }
  // The index of the node with that id, or -1.
  int nodeIndex(std::uint32_t id) const;
  // One more than the largest id in use (0 for an empty graph): a fresh id.
  std::uint32_t nextId() const;
};

}  // namespace vintrel
