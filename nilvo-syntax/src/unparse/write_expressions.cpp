// Expressions, literals and conditions as query text. Besides the usual
// precedence parentheses, an operand is grouped wherever the grammar would
// otherwise read the text back as a different tree: an "??" chain or a binary
// operator under a postfix selector, a negation, a comparison or an operand
// that the parser reads at the expression level.

#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/src/unparse/writer.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <variant>

namespace nilvo::unparse_detail {

namespace {

// Every operator but Add and Sub counts as the tight class, so a new ArithOp value is grouped like
// a multiplication unless it is named here.
bool is_multiplicative(ArithOp op) noexcept { return op != ArithOp::Add && op != ArithOp::Sub; }

// Points into the node rather than copying. Null covers both an expression that is no literal and
// a literal of another type; match arms and comparisons take null as "write this as an ordinary
// operand".
const std::string* text_literal_of(const Expr& e) noexcept {
  if (const auto* lit = std::get_if<ExprLiteral>(&e.node); lit && lit->value.is(ValueTag::Text)) {
    return &lit->value.as_text();
  }
  return nullptr;
}

// The Seed has no text of its own in such a pipeline, which therefore starts at its first stage. A
// null input does not count, so that pipeline takes the ordinary parenthesized form in write_expr.
bool is_bare_pipeline(const Expr& e) noexcept {
  const auto* piped = std::get_if<ExprPiped>(&e.node);
  return piped && piped->input && piped->input->kind() == ExprKind::Seed;
}

// Read back as one value expression only inside parentheses wherever the
// parser reads a single expression (comparison sides, value-match keys and
// results, arithmetic operands): "??" binds loosest of the value levels.
bool is_coalesce(const Expr* e) noexcept { return e && e->kind() == ExprKind::Coalesce; }

// A path ending in a leaf step and no projection: its "$" would run into a
// following pipe.
bool path_ends_in_leaf_step(const Expr& e) noexcept {
  const auto* path = std::get_if<ExprPath>(&e.node);
  return path && ends_in_leaf_step(path->branch);
}

}  // namespace

// The display of a list ("1, 2") or of the Float 2.0 ("2") would not read
// back as the same value; the query literal does.
void QueryWriter::write_literal(const Value& v) { append_query_literal(v, out_); }

// Groups by operator class and side. In "8 - (4 - 2)" a Sub is the right operand of a Sub and
// keeps its parentheses, since "8 - 4 - 2" would read back as 2 instead of 6; the same node on the
// left is written bare. "2 * (3 + 4)" is grouped on either side, and "2 + 3 * 4" needs nothing. A
// null operand writes nothing.
void QueryWriter::arith_operand(const Expr* operand, ArithOp outer, bool right) {
  if (!operand) return;
  bool group = is_coalesce(operand);
  if (const auto* inner = std::get_if<ExprArith>(&operand->node)) {
    const bool same_class = is_multiplicative(inner->op) == is_multiplicative(outer);
    group = (is_multiplicative(outer) && !is_multiplicative(inner->op)) || (right && same_class);
  }
  if (group) {
    parenthesized(operand);
  } else {
    expr(operand);
  }
}

// A selector binds to the nearest value: "(a + b):x" without its parentheses would be "a + b:x",
// which selects from b alone. With a null base the caller's selector stands by itself.
void QueryWriter::postfix_base(const Expr* base) {
  if (!base) return;
  const ExprKind k = base->kind();
  if (k == ExprKind::Arith || k == ExprKind::Coalesce || k == ExprKind::Neg) {
    parenthesized(base);
  } else {
    expr_or_bare(base);
  }
}

void QueryWriter::level_operand(const Expr* operand) {
  if (is_coalesce(operand)) {
    parenthesized(operand);
  } else {
    expr(operand);
  }
}

// Puts a blank between stages but none before the first, so the caller supplies any leading one.
// The tasks hold pointers to the elements: the list must stay alive and unmoved until they have
// run.
void QueryWriter::stages(const std::vector<Push>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text(" ");
    queue(Op::Stage, &list[i]);
  }
}

// BareStart and BareEnd must stay paired around the stages. The input is left out, so call this
// only when is_bare_pipeline holds.
void QueryWriter::bare_pipeline(const ExprPiped& piped) {
  queue(Op::BareStart, nullptr);
  stages(piped.stages);
  queue(Op::BareEnd, nullptr);
}

void QueryWriter::write_expr_or_bare(const Expr& e) {
  if (is_bare_pipeline(e)) {
    bare_pipeline(std::get<ExprPiped>(e.node));
  } else {
    write_expr(e);
  }
}

// Appending to out_ takes effect at once, while text(), expr() and queue() line up tasks that run
// later in the order queued. A branch may therefore append directly only before it has queued
// anything; a later append would land ahead of the queued pieces.
void QueryWriter::write_expr(const Expr& e) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, ExprPattern>) {
          for (const auto& segment : n.segments) {
            // An absent segment is the wildcard: text, gap, text gives two text literals with "*"
            // between them.
            if (segment) {
              out_ += text_literal(*segment);
            } else {
              out_ += '*';
            }
          }
        } else if constexpr (std::is_same_v<T, ExprPath>) {
          path(n.branch);
        } else if constexpr (std::is_same_v<T, ExprLiteral>) {
          write_literal(n.value);
        } else if constexpr (std::is_same_v<T, ExprArith>) {
          arith_operand(n.left.get(), n.op, false);
          text(" ");
          text(arith_op_text(n.op));
          text(" ");
          arith_operand(n.right.get(), n.op, true);
        } else if constexpr (std::is_same_v<T, ExprNeg>) {
          text("- ");
          // "- (a + b)" without its parentheses would negate a alone.
          if (n.operand && (n.operand->kind() == ExprKind::Arith || is_coalesce(n.operand.get()))) {
            parenthesized(n.operand.get());
          } else {
            expr(n.operand.get());
          }
        } else if constexpr (std::is_same_v<T, ExprParens>) {
          parenthesized(n.condition.get());
        } else if constexpr (std::is_same_v<T, ExprRecall>) {
          append_register(n.ref, out_);
        } else if constexpr (std::is_same_v<T, ExprTopic>) {
          out_ += "$_";
        } else if constexpr (std::is_same_v<T, ExprField>) {
          // The topic is implied before a field, so "$_" is dropped and just ":name" remains. The
          // other postfix forms below have no such shortcut and spell the topic out, as in
          // "$_:::key".
          if (!n.base || n.base->kind() != ExprKind::Topic) postfix_base(n.base.get());
          text(":");
          text(n.name);
        } else if constexpr (std::is_same_v<T, ExprValueMeta>) {
          postfix_base(n.base.get());
          text(":::");
          text(n.key);
        } else if constexpr (std::is_same_v<T, ExprPeerReg>) {
          postfix_base(n.base.get());
          text(":");
          queue(Op::PeerRecall, &n.ref);
        } else if constexpr (std::is_same_v<T, ExprCaptures>) {
          out_ += "%+";
        } else if constexpr (std::is_same_v<T, ExprList>) {
          text("@(");
          for (std::size_t i = 0; i < n.items.size(); ++i) {
            if (i > 0) text("; ");
            // A bare "1..3" item is one word, which a list reads as text.
            if (n.items[i].kind() == ExprKind::Range) {
              parenthesized(&n.items[i]);
            } else {
              expr_or_bare(&n.items[i]);
            }
          }
          text(")");
        } else if constexpr (std::is_same_v<T, ExprTable>) {
          text("#(");
          // The column header counts as the first entry, so the rows after it begin with "; ".
          // Columns a and b with one row 1, 2 give "#(@(a; b); @(1; 2))", and without a header
          // "#(@(1; 2))". A header that is present but empty still writes "@()".
          bool first = true;
          if (n.columns) {
            text("@(");
            for (std::size_t i = 0; i < n.columns->size(); ++i) {
              if (i > 0) text("; ");
              text((*n.columns)[i]);
            }
            text(")");
            first = false;
          }
          for (const TableRow& row : n.rows) {
            if (!first) text("; ");
            first = false;
            // The form is chosen per row, so positional "@(…)" and named "%(…)" rows can stand in
            // one table.
            if (const auto* cells = std::get_if<std::vector<Expr>>(&row.cells)) {
              text("@(");
              for (std::size_t i = 0; i < cells->size(); ++i) {
                if (i > 0) text("; ");
                expr_or_bare(&(*cells)[i]);
              }
              text(")");
            } else {
              const auto& fields = std::get<std::vector<NamedExpr>>(row.cells);
              text("%(");
              for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) text("; ");
                if (fields[i].name) {
                  text(*fields[i].name);
                  text(" = ");
                }
                expr_or_bare(&fields[i].value);
              }
              text(")");
            }
          }
          text(")");
        } else if constexpr (std::is_same_v<T, ExprRecordList>) {
          // The name list is written even when empty, so each record can start with "; " and no
          // first-entry flag is needed: "@%(@(a; b); %(a = 1))".
          text("@%(@(");
          for (std::size_t i = 0; i < n.names.size(); ++i) {
            if (i > 0) text("; ");
            text(n.names[i]);
          }
          text(")");
          for (const auto& record : n.records) {
            text("; %(");
            for (std::size_t i = 0; i < record.size(); ++i) {
              if (i > 0) text("; ");
              if (record[i].name) {
                text(*record[i].name);
                text(" = ");
              }
              expr_or_bare(&record[i].value);
            }
            text(")");
          }
          text(")");
        } else if constexpr (std::is_same_v<T, ExprRange>) {
          // Only an Integer literal stands bare; any other bound, a Float literal included, goes
          // in parentheses. Start 1, end 10 and step 2 give "1..10..2". A null bound writes
          // nothing, which leaves that side open.
          auto bound = [&](const Expr* b) {
            if (!b) return;
            if (const auto* lit = std::get_if<ExprLiteral>(&b->node); lit && lit->value.is(ValueTag::Integer)) {
              integer(lit->value.as_int());
            } else {
              text("(");
              expr_or_bare(b);
              text(")");
            }
          };
          bound(n.start.get());
          text("..");
          bound(n.end.get());
          if (n.step) {
            text("..");
            bound(n.step.get());
          }
        } else if constexpr (std::is_same_v<T, ExprIndex>) {
          postfix_base(n.target.get());
          // Position 0 gives "[0]", a slice from 2 without an end "[2..]", and a slice from 2 to 5
          // "[2..5]". Quoting a string selector keeps the key "0" apart from the position 0.
          auto selector = [&](const std::variant<std::int64_t, IndexSlice, std::string>& sel) {
            if (const auto* position = std::get_if<std::int64_t>(&sel)) {
              integer(*position);
            } else if (const auto* slice = std::get_if<IndexSlice>(&sel)) {
              if (slice->start) integer(*slice->start);
              text("..");
              if (slice->end) integer(*slice->end);
            } else {
              quoted(std::get<std::string>(sel));
            }
          };
          text("[");
          selector(n.selector);
          if (n.second) {
            text("; ");
            selector(*n.second);
          }
          text("]");
          if (n.projection) projection(*n.projection);
        } else if constexpr (std::is_same_v<T, ExprOrdinal>) {
          out_ += "$ord";
        } else if constexpr (std::is_same_v<T, ExprParam>) {
          out_ += '$';
          out_ += n.name;
        } else if constexpr (std::is_same_v<T, ExprCapture>) {
          text("$");
          unsigned_integer(n.group);
        } else if constexpr (std::is_same_v<T, ExprOuter>) {
          text("_");
          expr(n.operand.get());
        } else if constexpr (std::is_same_v<T, ExprEdge>) {
          text("$-");
          if (n.projection) projection(*n.projection);
        } else if constexpr (std::is_same_v<T, ExprCapsae>) {
          text("@*");
          if (n.projection) projection(*n.projection);
        } else if constexpr (std::is_same_v<T, ExprSeed>) {
          out_ += "$_";
        } else if constexpr (std::is_same_v<T, ExprPiped>) {
          if (is_bare_pipeline(e)) {
            queue(Op::OpenMark, nullptr);
            bare_pipeline(n);
            queue(Op::BlankCheck, nullptr);
            text(")");
            // Leaves the visitor, because the parenthesized form is complete; going on would write
            // the pipeline a second time.
            return;
          }
          text("(");
          // The empty test must come before front(), which is undefined on an empty vector. Stages
          // opening with another sigil, such as "@|" or "+|", leave the head ungrouped.
          const bool group_head = n.input && !n.stages.empty() && path_ends_in_leaf_step(*n.input) &&
                                  stage_begins_with_pipe(n.stages.front());
          if (group_head) text("(");
          expr(n.input.get());
          if (group_head) text(")");
          text(" ");
          stages(n.stages);
          text(")");
        } else if constexpr (std::is_same_v<T, ExprNow>) {
          out_ += "now()";
        } else if constexpr (std::is_same_v<T, ExprCond>) {
          // The blank rule as for any "(": "(:a ? …" would open a trait.
          queue(Op::OpenMark, nullptr);
          condition(n.condition.get());
          // Queued straight after the condition, since the rule concerns the text that follows the
          // opening parenthesis, not the two results.
          queue(Op::BlankCheck, nullptr);
          text(" ? ");
          expr(n.then_expr.get());
          text(" : ");
          expr(n.else_expr.get());
          text(")");
        } else if constexpr (std::is_same_v<T, ExprCoalesce>) {
          // "??" leans right: a left chain keeps its parentheses.
          if (is_coalesce(n.left.get())) {
            parenthesized(n.left.get());
          } else {
            expr_or_bare(n.left.get());
          }
          text(" ?? ");
          expr_or_bare(n.right.get());
        } else if constexpr (std::is_same_v<T, ExprEdges>) {
          text("@-");
          if (n.projection) projection(*n.projection);
        } else if constexpr (std::is_same_v<T, ExprInterp>) {
          text("\"");
          for (const InterpSegment& part : n.parts) {
            // hole() returns false just for a literal segment, so the std::get cannot throw.
            if (!hole(part)) queue(Op::InterpText, &std::get<InterpLiteral>(part.node).text);
          }
          text("\"");
        } else if constexpr (std::is_same_v<T, ExprMatch>) {
          // Each arm ends in " :" and the fallback follows the last one. Subject x, arms 1 to 10
          // and 2 to 20, and fallback 30 give "(x ?= 1 ? 10 : 2 ? 20 : 30)".
          queue(Op::OpenMark, nullptr);
          expr(n.subject.get());
          queue(Op::BlankCheck, nullptr);
          text(" ?=");
          for (const MatchArm& arm : n.arms) {
            text(" ");
            // The regex form needs a literal source. A computed pattern is written as an ordinary
            // operand even when the arm is marked as a regex.
            const std::string* source = arm.regex ? text_literal_of(arm.pattern) : nullptr;
            if (source) {
              regex(*source, true);
            } else {
              level_operand(&arm.pattern);
            }
            text(" ? ");
            level_operand(&arm.result);
            text(" :");
          }
          text(" ");
          level_operand(n.fallback.get());
          text(")");
        } else if constexpr (std::is_same_v<T, ExprContext>) {
          // Level 2 gives "$$2" and an absent level "$*"; the steps follow without a separator.
          if (n.level) {
            text("$$");
            integer(*n.level);
          } else {
            text("$*");
          }
          elements(n.steps);
          if (n.projection) projection(*n.projection);
        }
      },
      e.node);
}

void QueryWriter::condition_operand(const Predicate* p) {
  if (!p) return;
  const auto* truth = std::get_if<PredicateTruth>(&p->node);
  if (truth && is_coalesce(&truth->expr)) {
    parenthesized(&truth->expr);
  } else {
    condition(p);
  }
}

// Equal connectives nest to the left: Or(Or(a, b), c) is written "a || b || c", while Or(a, Or(b,
// c)) keeps its parentheses. Mixed connectives are grouped on either side, as in "(a && b) || c",
// so the text does not lean on their relative precedence.
void QueryWriter::write_condition(const Predicate& p) {
  auto is_connective = [](const Predicate* q) {
    return q && (q->kind() == PredicateKind::Or || q->kind() == PredicateKind::And);
  };
  if (const auto* o = std::get_if<PredicateOr>(&p.node)) {
    if (o->left && o->left->kind() == PredicateKind::And) {
      parenthesized(o->left.get());
    } else {
      condition_operand(o->left.get());
    }
    text(" || ");
    if (is_connective(o->right.get())) {
      parenthesized(o->right.get());
    } else {
      condition_operand(o->right.get());
    }
  } else if (const auto* a = std::get_if<PredicateAnd>(&p.node)) {
    if (a->left && a->left->kind() == PredicateKind::Or) {
      parenthesized(a->left.get());
    } else {
      condition_operand(a->left.get());
    }
    text(" && ");
    if (is_connective(a->right.get())) {
      parenthesized(a->right.get());
    } else {
      condition_operand(a->right.get());
    }
  } else if (const auto* n = std::get_if<PredicateNot>(&p.node)) {
    text("!");
    const Predicate* operand = n->operand.get();
    // "!" reads the comparison after it whole: parentheses would read back as a node of their own.
    if (is_connective(operand)) {
      parenthesized(operand);
    } else {
      condition_operand(operand);
    }
  } else if (const auto* c = std::get_if<PredicateCompare>(&p.node)) {
    level_operand(&c->left);
    const std::string* right_text = text_literal_of(c->right);
    const bool right_pattern = c->right.kind() == ExprKind::Pattern;
    // A containment test on literal text is spelled as a wildcard equality: ":name" containing
    // "ab" gives :name == *"ab"*. Any other right side takes the operator's own text below.
    if (c->op == CompareOp::Contains && right_text) {
      text(" == *");
      quoted(*right_text);
      text("*");
      return;
    }
    // Equality against a pattern is written with the match operators. The change is made on a
    // copy, so the tree keeps its Eq or Ne, and a pattern, having no literal text, still reaches
    // level_operand.
    CompareOp op = c->op;
    if (right_pattern && op == CompareOp::Eq) op = CompareOp::Match;
    if (right_pattern && op == CompareOp::Ne) op = CompareOp::NotMatch;
    text(" ");
    text(compare_op_text(op));
    text(" ");
    // Decided on the adjusted operator: literal text after a match becomes a regex, whereas after
    // Eq it stays a text literal.
    if ((op == CompareOp::Match || op == CompareOp::NotMatch) && right_text) {
      regex(*right_text, true);
    } else {
      level_operand(&c->right);
    }
  } else {
    expr(&std::get<PredicateTruth>(p.node).expr);
  }
}

}  // namespace nilvo::unparse_detail

namespace nilvo::unparse_detail {

// Queues one "${…}" and returns true, or queues nothing and returns false for a literal. The
// caller must then write that literal itself, because its spelling depends on the surroundings:
// ExprInterp uses InterpText, write_shell uses ShellText.
bool QueryWriter::hole(const InterpSegment& part) {
  return std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, InterpLiteral>) {
          return false;
        } else {
          text("${");
          expr(&p.expr);
          if constexpr (std::is_same_v<P, InterpStrict>) {
            text(":?");
            if (p.message) text(*p.message);
          } else if constexpr (!std::is_same_v<P, InterpExpr>) {
            // The one alternative left here carries a fallback, giving "${a:-b}"; a plain
            // InterpExpr has closed without a suffix.
            text(":-");
            expr(&p.fallback);
          }
          text("}");
          return true;
        }
      },
      part.node);
}

}  // namespace nilvo::unparse_detail
