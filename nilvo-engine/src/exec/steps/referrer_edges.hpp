#pragma once

// The candidates of "<--" when the source itself lists the nodes that refer to
// the start node: each referrer that passes the step's trait groups and
// childless flag, with the property it refers through.

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/steps/candidate_tests.hpp"
#include "nilvo-syntax/src/parser/ast.hpp"

#include <span>
#include <vector>

namespace nilvo {

// In the source's order, repeats and the start node itself kept. The property
// is the one the step names ("::*" names none), else the first of the source's
// `link_properties` from the referrer to `start`, else "ref". The step's name
// test is not applied: a referrer is not chosen by its name.
std::vector<ReferringPair> referrer_edges(const Adapter& source, const PlainStep& step, NodeId start,
                                          std::span<const NodeId> referrers);

}  // namespace nilvo
