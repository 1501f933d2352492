#include "nilvo-engine/src/exec/steps/referrer_edges.hpp"

#include "nilvo-engine/src/exec/steps/node_test.hpp"

#include <optional>
#include <string>
#include <utility>

namespace nilvo {

std::vector<ReferringPair> referrer_edges(const Adapter& source, const PlainStep& step, NodeId start,
                                          std::span<const NodeId> referrers) {
  std::optional<std::string> named;
  if (step.axis.property && !step.axis.any_property) named = step.axis.property;
  std::vector<ReferringPair> out;
  for (NodeId referrer : referrers) {
    if (!node_passes_step_filters(source, referrer, step)) continue;
    if (named) {
      out.push_back(ReferringPair{referrer, *named});
      continue;
    }
    // Only the first name counts; a source that knows none gives the generic label.
    std::vector<std::string> properties = source.link_properties(referrer, start);
    out.push_back(ReferringPair{referrer, properties.empty() ? std::string("ref") : std::move(properties.front())});
  }
  return out;
}

}  // namespace nilvo
