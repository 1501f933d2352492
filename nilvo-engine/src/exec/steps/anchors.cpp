/*
 * Turns a path anchor into the list of nodes a path starts from. One switch picks the kind: the
 * current node, the source's root, a selection from the marks, or the nodes an expression yields.
 * The first three read data already at hand, while the expression kind goes through a helper that
 * evaluates, removes repeats and drops ids the source does not hold.
 */
#include "nilvo-engine/src/exec/steps/anchors.hpp"

#include "nilvo-engine/src/exec/commands/value_records.hpp"
#include "nilvo-engine/src/exec/operand/eval_operand.hpp"
#include "nilvo-engine/src/exec/operand/frame_guards.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <optional>
#include <utility>

namespace nilvo {

namespace {

std::vector<NodeId> expression_nodes(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env) {
  // An anchor with no expression yields no start nodes and evaluates nothing.
  if (!anchor.expr) return {};
  std::vector<Value> values;
  {
    // The hold covers the evaluation alone; the values are declared outside the block so that they
    // outlive it.
    ScratchHold scratch;
    values = eval_operand(source, current, *anchor.expr, env);
  }
  std::vector<NodeId> ids;
  for (const Value& value : values) node_ids_of_value(value, ids);
  // Repeats go first, so the source is asked about each id once.
  ids = distinct_nodes(std::move(ids));
  // The root passes even where a source's own test would miss it.
  std::optional<NodeId> root;
  // Survivors move forward over dropped ids: with ids 4, 7, 9 and 7 detached, 9 lands in slot 1
  // and the list is cut to two.
  std::size_t write = 0;
  for (std::size_t read = 0; read < ids.size(); ++read) {
    bool keep = source.is_attached(ids[read]);
    if (!keep) {
      // The root is looked up at the first id that fails the attachment test and kept for later
      // ones, so a list of attached ids never asks for it.
      if (!root) root = source.root();
      keep = ids[read] == *root;
    }
    if (keep) ids[write++] = ids[read];
  }
  ids.resize(write);
  return ids;
}

}  // namespace

std::vector<NodeId> resolve_anchor(const Adapter& source, const Anchor& anchor, NodeId current, EvalEnv env,
                                   std::span<const Mark> marks) {
  std::vector<NodeId> out;
  switch (anchor.kind) {
    case AnchorKind::None:
      out.push_back(current);
      break;
    case AnchorKind::Anchored:
      out.push_back(source.root());
      break;
    case AnchorKind::Mark:
      // Marks run from outermost to innermost, so the backward search stops at the innermost of
      // that name. Unnamed marks never match.
      for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        if (it->name && *it->name == anchor.name) {
          out.push_back(it->node);
          break;
        }
      }
      break;
    case AnchorKind::MarkIndex:
      // The position counts from 1: with three marks, 3 gives marks[2], while 0 and 4 give an
      // empty list. The lower check also keeps the subtraction from going below zero.
      if (anchor.index >= 1 && anchor.index <= marks.size()) out.push_back(marks[anchor.index - 1].node);
      break;
    case AnchorKind::MarkTop:
      if (!marks.empty()) out.push_back(marks.back().node);
      break;
    case AnchorKind::MarksAll:
      out.reserve(marks.size());
      for (const Mark& mark : marks) out.push_back(mark.node);
      break;
    case AnchorKind::MarksName:
      for (const Mark& mark : marks) {
        if (mark.name && *mark.name == anchor.name) out.push_back(mark.node);
      }
      break;
    case AnchorKind::NodeId:
      out = expression_nodes(source, anchor, current, env);
      break;
  }
  return out;
}

}  // namespace nilvo
