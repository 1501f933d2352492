#include "nilvo-engine/src/exec/steps/hops.hpp"

#include "nilvo-engine/src/exec/memo/memo.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

std::vector<NodeId> walk_scope_nodes(const Adapter& source, std::span<const Step> scope, EvalEnv env,
                                     std::span<const Mark> marks, std::span<const Register> registers) {
  return walk_step_to_nodes(scope, source, source.root(), env, marks, registers);
}

std::vector<NodeId> list_arbor_nodes(const Adapter& source) {
  // The whole-arbor walk of "*//" from the root with a test that takes every node.
  PlainStep every;
  every.test = NameTest{NameTestAny{}};
  every.axis = Axis(AxisKind::WholeArbor);
  std::vector<DepthPair> pairs;
  const NodeId root = source.root();
  collect_descendants_with_depth(source, root, every, pairs);
  std::vector<NodeId> nodes;
  const std::vector<NodeId> others = source.non_tree_nodes();
  nodes.reserve(pairs.size() + 1 + others.size());
  nodes.push_back(root);
  for (const DepthPair& pair : pairs) nodes.push_back(pair.node);
  nodes.insert(nodes.end(), others.begin(), others.end());
  return nodes;
}

namespace {

// Looked up, else made and stored; the frame is held by neither accessor while
// `make` walks, which may itself store memos.
template <class Make>
ScopeMemoHandle scope_memo_of(const Adapter& source, std::string_view text, Make make) {
  const std::uint64_t serial = source.source_serial();
  if (ScopeMemoHandle hit = cached_scope_memo(serial, text)) return hit;
  auto memo = std::make_shared<const ScopeMemo>(make());
  cache_scope_memo(serial, std::string(text), memo);
  return memo;
}

}  // namespace

ScopeMemoHandle memoized_scope(const Adapter& source, std::string_view text, std::span<const Step> scope, EvalEnv env,
                               std::span<const Mark> marks, std::span<const Register> registers) {
  return scope_memo_of(source, text, [&] { return walk_scope_nodes(source, scope, env, marks, registers); });
}

ScopeMemoHandle memoized_whole_scope(const Adapter& source) {
  return scope_memo_of(source, std::string_view(), [&] { return list_arbor_nodes(source); });
}

}  // namespace nilvo
