#include "nilvo-syntax/src/parser/ast.hpp"

#include <utility>

namespace nilvo {

Axis::Axis() = default;
Axis::Axis(AxisKind k, Reach r) : kind(k), reach(r) {}
Axis::Axis(Axis&&) noexcept = default;
Axis& Axis::operator=(Axis&&) noexcept = default;
Axis::~Axis() = default;

Anchor::Anchor() = default;
Anchor::Anchor(AnchorKind k) : kind(k) {}
Anchor::Anchor(Anchor&&) noexcept = default;
Anchor& Anchor::operator=(Anchor&&) noexcept = default;
Anchor::~Anchor() = default;

Branch::Branch() = default;
Branch::Branch(Branch&&) noexcept = default;
Branch& Branch::operator=(Branch&&) noexcept = default;
Branch::~Branch() = default;

namespace {

void take(std::unique_ptr<Expr>& child, std::vector<Expr>& pending) {
  if (child) {
    pending.push_back(std::move(*child));
    child.reset();  // the emptied shell has no children left
  }
}

// Moves the expressions directly under `e` to `pending`, so destroying `e`
// no longer descends into them.
void detach_children(Expr& e, std::vector<Expr>& pending) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ExprArith> || std::is_same_v<T, ExprCoalesce>) {
          take(n.left, pending);
          take(n.right, pending);
        } else if constexpr (std::is_same_v<T, ExprNeg> || std::is_same_v<T, ExprOuter>) {
          take(n.operand, pending);
        } else if constexpr (std::is_same_v<T, ExprField> || std::is_same_v<T, ExprValueMeta> ||
                             std::is_same_v<T, ExprPeerReg>) {
          take(n.base, pending);
        } else if constexpr (std::is_same_v<T, ExprList>) {
          for (Expr& item : n.items) pending.push_back(std::move(item));
          n.items.clear();
        } else if constexpr (std::is_same_v<T, ExprRange>) {
          take(n.start, pending);
          take(n.end, pending);
          take(n.step, pending);
        } else if constexpr (std::is_same_v<T, ExprIndex>) {
          take(n.target, pending);
        } else if constexpr (std::is_same_v<T, ExprPiped>) {
          take(n.input, pending);
        } else if constexpr (std::is_same_v<T, ExprCond>) {
          take(n.then_expr, pending);
          take(n.else_expr, pending);
        } else if constexpr (std::is_same_v<T, ExprMatch>) {
          take(n.subject, pending);
          take(n.fallback, pending);
        }
      },
      e.node);
}

void take(std::unique_ptr<Predicate>& child, std::vector<Predicate>& pending) {
  if (child) {
    pending.push_back(std::move(*child));
    child.reset();
  }
}

void detach_children(Predicate& p, std::vector<Predicate>& pending) {
  if (auto* o = std::get_if<PredicateOr>(&p.node)) {
    take(o->left, pending);
    take(o->right, pending);
  } else if (auto* a = std::get_if<PredicateAnd>(&p.node)) {
    take(a->left, pending);
    take(a->right, pending);
  } else if (auto* n = std::get_if<PredicateNot>(&p.node)) {
    take(n->operand, pending);
  }
}

}  // namespace

Expr::Expr() = default;
Expr::Expr(ExprNode n) noexcept : node(std::move(n)) {}
Expr::Expr(Expr&&) noexcept = default;

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this tree: keep the old tree until the move is done.
    Expr old(std::move(node));
    node = std::move(other.node);
  }
  return *this;
}

Expr::~Expr() {
  std::vector<Expr> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    Expr next = std::move(pending.back());
    pending.pop_back();
    detach_children(next, pending);
  }
}

std::unique_ptr<Expr> make_expr(ExprNode node) { return std::make_unique<Expr>(std::move(node)); }
std::unique_ptr<Expr> make_expr(Expr expr) { return std::make_unique<Expr>(std::move(expr)); }

Predicate::Predicate() : node(PredicateTruth{}) {}
Predicate::Predicate(PredicateNode n) noexcept : node(std::move(n)) {}
Predicate::Predicate(Predicate&&) noexcept = default;

Predicate& Predicate::operator=(Predicate&& other) noexcept {
  if (this != &other) {
    Predicate old(std::move(node));
    node = std::move(other.node);
  }
  return *this;
}

Predicate::~Predicate() {
  std::vector<Predicate> pending;
  detach_children(*this, pending);
  while (!pending.empty()) {
    Predicate next = std::move(pending.back());
    pending.pop_back();
    detach_children(next, pending);
  }
}

std::unique_ptr<Predicate> make_predicate(PredicateNode node) {
  return std::make_unique<Predicate>(std::move(node));
}
std::unique_ptr<Predicate> make_predicate(Predicate predicate) {
  return std::make_unique<Predicate>(std::move(predicate));
}

const Call* Push::call() const noexcept {
  if (auto* c = std::get_if<CmdStage>(&node)) return c;
  if (auto* a = std::get_if<AggStage>(&node)) return a;
  return nullptr;
}

Call* Push::call() noexcept {
  if (auto* c = std::get_if<CmdStage>(&node)) return c;
  if (auto* a = std::get_if<AggStage>(&node)) return a;
  return nullptr;
}

bool Call::has_expression_argument() const noexcept {
  for (const CommandArg& argument : args)
    if (argument.kind() == CommandArgKind::Expression) return true;
  return false;
}

const Value* literal_of(const CommandArg& arg) noexcept {
  const auto* literal = std::get_if<LiteralArg>(&arg.node);
  return literal ? &literal->value : nullptr;
}

const std::string* literal_text_of(const CommandArg& arg) noexcept {
  const Value* value = literal_of(arg);
  return value != nullptr && value->is(ValueTag::Text) ? &value->as_text() : nullptr;
}

}  // namespace nilvo
