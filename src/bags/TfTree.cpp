/*
 * Builds TF links keyed by (parent, child), together with a reverse map from each child to every
 * parent it was seen under, and answers queries by walking up that reverse map. add only grows
 * both maps. chain and movingChains only read them, and stop at a second parent or a repeated
 * frame, so a bad tree cannot make a walk go on forever.
 */
#include "bags/TfTree.h"

#include <algorithm>
#include <set>

namespace vintrel::bags {

void TfTree::add(const std::string& parent, const std::string& child, std::int64_t stamp, bool isStatic) {
  const auto key = std::make_pair(parent, child);
  auto found = links_.find(key);
  // A new link goes into both maps together, so every parents_ entry has a matching links_ key.
  // Once kMaxLinks is reached, new links are dropped, but links already known keep counting.
  if (found == links_.end()) {
    if (links_.size() >= kMaxLinks) {
      overflowed_ = true;
      return;
    }
    Link link;
    link.parent = parent;
    link.child = child;
    link.first = link.last = stamp;
    found = links_.emplace(key, std::move(link)).first;
    parents_[child].push_back(parent);
  }
  Link& link = found->second;
  // A link seen once on the static topic stays static, even if it is later published as dynamic.
  link.isStatic = link.isStatic || isStatic;
  ++link.count;
  link.first = std::min(link.first, stamp);
  link.last = std::max(link.last, stamp);
}

bool TfTree::chain(const std::string& parent, const std::string& child, std::vector<const Link*>& links,
                   std::string& error) const {
  links.clear();
  // seen starts with child, so a walk that comes back to it counts as a loop.
  std::set<std::string> seen{child};
  std::string frame = child;
  while (frame != parent) {
    const auto up = parents_.find(frame);
    if (up == parents_.end()) {
      error = "no TF chain from " + parent + " to " + child + " (" + frame + " has no parent frame)";
      return false;
    }
    if (up->second.size() > 1) {
      error = "the TF frame " + frame + " has two parents (" + up->second[0] + " and " + up->second[1] + ")";
      return false;
    }
    const std::string& next = up->second.front();
    // Links are gathered child first; they are reversed below to run parent first.
    links.push_back(&links_.at({next, frame}));
    if (!seen.insert(next).second) {
      error = "the TF tree has a loop through " + next;
      return false;
    }
    frame = next;
  }
  // A loop above the parent makes the whole tree unusable, as TF itself would find.
  for (auto up = parents_.find(frame); up != parents_.end(); up = parents_.find(frame)) {
    frame = up->second.front();
    if (!seen.insert(frame).second) {
      error = "the TF tree has a loop through " + frame;
      return false;
    }
  }
  std::reverse(links.begin(), links.end());
  // Reached only when parent equals child, because every step of the walk pushes a link.
  if (links.empty()) {
    error = "a TF chain from " + parent + " to itself";
    return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> TfTree::movingChains() const {
  std::vector<std::pair<std::string, std::string>> chains;
  // Every frame that has a parent is tried as the bottom of a chain, and its walk ends at the
  // first frame without a parent, the root. For example, map -> odom (static) and odom ->
  // base_link (moving) give (map, odom)? No: only (map, base_link), since the odom chain holds no
  // moving link.
  for (const auto& [child, parents] : parents_) {
    // Walk up to the root; a loop or a second parent leaves the frame out.
    std::set<std::string> seen{child};
    std::string frame = child;
    bool moving = false;
    bool broken = false;
    for (;;) {
      const auto up = parents_.find(frame);
      if (up == parents_.end()) break;
      if (up->second.size() > 1) {
        broken = true;
        break;
      }
      const std::string& next = up->second.front();
      // One non-static link anywhere on the way up marks the chain as moving.
      moving = moving || !links_.at({next, frame}).isStatic;
      if (!seen.insert(next).second) {
        broken = true;
        break;
      }
      frame = next;
    }
    if (!broken && moving) chains.emplace_back(frame, child);
  }
  return chains;
}

}  // namespace vintrel::bags
