#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vintrel::bags {

// The links of a bag's TF tree as seen over /tf and /tf_static: which frame hangs under which,
// how many transforms each link had and over which stamps. Chains are found by walking from a
// child up through its parents, so a loop or a frame with two parents is reported, not followed.
class TfTree {
 public:
  // More links than this is no robot's tree: the rest are ignored and the tree says so.
  static constexpr std::size_t kMaxLinks = 10000;

  struct Link {
    std::string parent;
    std::string child;
    bool isStatic = false;
    std::uint64_t count = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };

  // Counts one transform of a link.
  void add(const std::string& parent, const std::string& child, std::int64_t stamp, bool isStatic);

  // The links from parent down to child, parent's first. False, with error, when child does not
  // hang under parent, or the walk meets a loop or a frame with two parents.
  bool chain(const std::string& parent, const std::string& child, std::vector<const Link*>& links,
             std::string& error) const;
  // Every (root, frame) pair whose chain holds at least one moving link: the TF trajectories.
  std::vector<std::pair<std::string, std::string>> movingChains() const;

  bool overflowed() const { return overflowed_; }
  const std::map<std::pair<std::string, std::string>, Link>& links() const { return links_; }

 private:
  std::map<std::pair<std::string, std::string>, Link> links_;  // by (parent, child)
  std::map<std::string, std::vector<std::string>> parents_;    // child -> its parents
  bool overflowed_ = false;
};

}  // namespace vintrel::bags
