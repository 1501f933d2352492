#include "nilvo-engine/src/exec/identity/identity.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/steps/hops.hpp"
#include "nilvo-engine/src/exec/steps/steps.hpp"
#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-syntax/src/walk/walk.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// The node whose origin says it stands at its document's top: the first from
// `node` up whose origin path is absent, empty or "/", else the topmost node.
NodeId document_root(const Adapter& source, NodeId node) {
  NodeIdSet passed;
  NodeId at = node;
  while (passed.insert(at).second) {
    const std::optional<std::string> path = source.origin(at).path;
    if (!path || path->empty() || *path == "/") break;
    const std::optional<NodeId> up = source.parent(at);
    if (!up) break;
    at = *up;
  }
  return at;
}

// The location the document's relative references are read against: the
// anchor met first on the way up, completed with the names passed below it
// when it ends in a separator; else the document's own source.
std::optional<std::string> base_location(const Adapter& source, NodeId root) {
  const std::vector<AnchorLocation> anchors = source.path_anchors();
  std::vector<std::string> names;  // bottom-up
  NodeIdSet passed;
  std::optional<NodeId> at = root;
  while (at && passed.insert(*at).second) {
    const auto anchor = std::find_if(anchors.begin(), anchors.end(),
                                     [&](const AnchorLocation& entry) { return entry.node == *at; });
    if (anchor != anchors.end()) {
      const std::string& key = anchor->location;
      if (key.empty() || ends_in_alphanumeric(key)) return key;
      const std::string_view separator = last_character(key);
      std::string base = key;
      for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin()) base += separator;
        base += *name;
      }
      return base;
    }
    if (std::optional<std::string> name = source.name(*at)) names.push_back(std::move(*name));
    at = source.parent(*at);
  }
  if (std::optional<std::string> from = source.origin(root).source) return normalize_url(*from);
  return std::nullopt;
}

// The node the resolved location names: the run's name table, the source's
// own lookup, an anchor equal to it, else the longest anchor that begins it,
// walked one name per separator.
std::optional<NodeId> find_location(const Adapter& source, const std::string& location) {
  if (std::optional<std::uint64_t> named = find_run_name(location)) return *named;
  if (std::optional<NodeId> found = source.resolve_address(location)) return found;
  std::vector<AnchorLocation> anchors = source.path_anchors();
  for (const AnchorLocation& entry : anchors) {
    if (normalize_url(entry.location) == location) return entry.node;
  }
  address_prefix_candidates(anchors, location);
  if (anchors.empty()) return std::nullopt;
  // Ties keep the anchors' order; only the longest is tried.
  std::stable_sort(anchors.begin(), anchors.end(), [](const AnchorLocation& a, const AnchorLocation& b) {
    return a.location.size() > b.location.size();
  });
  const AnchorLocation& prefix = anchors.front();
  const std::string_view separator = last_character(prefix.location);
  std::string_view rest = std::string_view(location).substr(prefix.location.size());
  NodeId at = prefix.node;
  while (!rest.empty()) {
    // An anchor always ends in its separator; an empty one would never advance.
    const std::size_t cut = separator.empty() ? std::string_view::npos : rest.find(separator);
    const std::string_view segment = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + separator.size());
    if (segment.empty()) continue;
    const std::vector<NodeId> children = source.children_named(at, segment);
    if (children.empty()) return std::nullopt;
    at = children.front();
  }
  return at;
}

// A path read from data may only navigate: a pipeline, a pushed stage or a
// command inside it would run built-ins or programs on the reader's behalf.
class RunsSomething final : public TreeVisitor {
 public:
  bool found = false;
  WalkStep visit(const TreeNode& node) override {
    if (std::holds_alternative<const Push*>(node.node)) return stop();
    if (const auto* const* step = std::get_if<const Step*>(&node.node)) {
      if ((*step)->kind() == StepKind::ExprPush) return stop();
    }
    if (const auto* const* expr = std::get_if<const Expr*>(&node.node)) {
      if (std::holds_alternative<ExprPiped>((*expr)->node)) return stop();
    }
    return WalkStep::Enter;
  }

 private:
  WalkStep stop() {
    found = true;
    return WalkStep::Stop;
  }
};

bool navigates_only(std::span<const Step> steps) {
  RunsSomething visitor;
  for (const Step& step : steps) {
    walk_tree(TreeNode{&step}, visitor);
    if (visitor.found) return false;
  }
  return true;
}

std::optional<NodeId> walk_locator_path(const Adapter& source, NodeId from, std::string_view path,
                                        const TargetWalk& walk) {
  auto steps = parse_locator_path(path);
  if (!steps || !navigates_only(*steps)) return std::nullopt;
  const StepEnds ends = walk_step_ends(*steps, source, from, walk.env, walk.marks, walk.registers);
  if (ends.nodes.empty()) return std::nullopt;
  return ends.nodes.front();
}

}  // namespace

TargetOutcome resolve_external_target(const Adapter& source, std::string_view target, NodeId node,
                                      const TargetWalk& walk) {
  std::string_view location = target;
  std::optional<std::string_view> path;
  if (const std::size_t bang = target.find("!/"); bang != std::string_view::npos) {
    location = target.substr(0, bang);
    path = target.substr(bang + 1);
  }

  const std::optional<std::string> base = base_location(source, document_root(source, node));
  const bool reportable = base.has_value() || is_absolute_url(location);
  std::string resolved = resolve_url(location, base ? std::optional<std::string_view>(*base) : std::nullopt);

  const std::optional<NodeId> found = find_location(source, resolved);
  if (!found) {
    if (!reportable) return TargetOutcome{};
    return TargetOutcome{TargetOutcome::Kind::notice, 0, std::move(resolved)};
  }
  if (!path) return TargetOutcome{TargetOutcome::Kind::node, *found, {}};
  if (std::optional<NodeId> reached = walk_locator_path(source, *found, *path, walk)) {
    return TargetOutcome{TargetOutcome::Kind::node, *reached, {}};
  }
  // Reported whatever the base: the document was found, the place in it was not.
  resolved += '!';
  resolved += *path;
  return TargetOutcome{TargetOutcome::Kind::notice, 0, std::move(resolved)};
}

std::string external_reference_text(const ExternalReference& reference) {
  if (!reference.fragment) return reference.document;
  return reference.document + "#" + *reference.fragment;
}

}  // namespace nilvo
