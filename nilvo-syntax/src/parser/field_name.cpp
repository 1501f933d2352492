#include "nilvo-syntax/src/parser/field_name.hpp"

namespace nilvo {

namespace {

// A path names its field by the key its projection reads; a property
// projection written without a key ("::") names nothing.
std::optional<std::string_view> projection_key(const std::optional<Projection>& projection) noexcept {
  if (!projection || !projection->key) return std::nullopt;
  return std::string_view(*projection->key);
}

std::optional<std::string_view> edge_name(const std::optional<Projection>& projection,
                                          std::string_view word) noexcept {
  if (projection && projection->kind == ProjectionKind::Property && projection->key) {
    return std::string_view(*projection->key);
  }
  return word;
}

std::optional<std::string_view> recall_name(const RecallRef& ref) noexcept {
  if (ref.kind == RecallKind::Name) return std::string_view(ref.name);
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> expression_field_name(const Expr& expr) noexcept {
  const Expr* current = &expr;
  // "outer" wraps another operand and takes its name; unwound by a loop, so a
  // long chain of wrappers costs no stack.
  while (const auto* outer = std::get_if<ExprOuter>(&current->node)) {
    if (!outer->operand) return std::nullopt;
    current = outer->operand.get();
  }
  switch (current->kind()) {
    case ExprKind::Path:
      return projection_key(std::get<ExprPath>(current->node).branch.projection);
    case ExprKind::Field:
      return std::string_view(std::get<ExprField>(current->node).name);
    case ExprKind::ValueMeta:
      return std::string_view(std::get<ExprValueMeta>(current->node).key);
    case ExprKind::Recall:
      return recall_name(std::get<ExprRecall>(current->node).ref);
    case ExprKind::PeerReg:
      return recall_name(std::get<ExprPeerReg>(current->node).ref);
    case ExprKind::Ordinal:
      return std::string_view("ordinal");
    case ExprKind::Edge:
      return edge_name(std::get<ExprEdge>(current->node).projection, "edge");
    case ExprKind::Edges:
      return edge_name(std::get<ExprEdges>(current->node).projection, "edges");
    case ExprKind::Context:
      return projection_key(std::get<ExprContext>(current->node).projection);
    default:
      return std::nullopt;
  }
}

}  // namespace nilvo
