// Paths, roots, projections, steps, groups and their pieces as query text.

#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-syntax/src/unparse/writer.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <charconv>
#include <variant>

namespace nilvo::unparse_detail {

namespace {

// Only these four axes write a reach mark; on any other axis the reach value does not show in the
// text.
bool writes_reach(AxisKind kind) noexcept {
  return kind == AxisKind::Descendants || kind == AxisKind::Ancestors || kind == AxisKind::FollowingSiblings ||
         kind == AxisKind::PrecedingSiblings;
}

void append_reach(Reach reach, std::string& out) {
  if (reach == Reach::Question) out += '?';
  if (reach == Reach::Bang) out += '!';
}

void append_integer(std::int64_t n, std::string& out) {
  // The longest value, the minimum of int64, takes 20 characters, so to_chars cannot run out of
  // room. It adds no terminator, hence the append up to r.ptr.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void append_name_test_text(const NameTest& test, std::string& out) {
  std::visit(
      [&](const auto& t) {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, NameTestName>) {
          append_query_name(t.name, out);
        } else if constexpr (std::is_same_v<T, NameTestGlob>) {
          out += t.glob.source();
        } else if constexpr (std::is_same_v<T, NameTestRegex>) {
          append_regex_literal(t.source, false, out);
        } else if constexpr (std::is_same_v<T, NameTestAny>) {
          out += '*';
        } else {
          out += '.';
        }
      },
      test.node);
}

}  // namespace

// True when "$" is the last character the branch writes. A projection would follow it, and a group
// as last step ends in its own closing text, so both give false.
bool ends_in_leaf_step(const Branch& b) noexcept {
  if (b.projection || b.steps.empty()) return false;
  const auto* step = std::get_if<PlainStep>(&b.steps.back().node);
  return step != nullptr && step->leaf;
}

// An anchored branch whose first step has the WholeArbor axis omits "^", since that step already
// implies the root. An anchored branch without steps keeps it, being nothing but the root.
void QueryWriter::write_path(const Branch& b) {
  bool root_implied = false;
  if (b.anchor.kind == AnchorKind::Anchored && !b.steps.empty()) {
    const auto* first = std::get_if<PlainStep>(&b.steps.front().node);
    root_implied = first && first->axis.kind == AxisKind::WholeArbor;
  }
  if (!root_implied) root(b.anchor);
  elements(b.steps);
  if (b.projection) projection(*b.projection);
}

// Writes straight to out_ except for NodeId, whose nested expression has to be queued, so its
// surrounding text is queued with it. MarkIndex 3 gives "$$.3", and MarkTop the same prefix with
// nothing after it.
void QueryWriter::write_root(const Anchor& a) {
  switch (a.kind) {
    case AnchorKind::None:
      break;
    case AnchorKind::Anchored:
      out_ += '^';
      break;
    case AnchorKind::Mark:
      out_ += "$$.";
      out_ += a.name;
      break;
    case AnchorKind::MarkIndex:
      out_ += "$$.";
      out_ += std::to_string(a.index);
      break;
    case AnchorKind::MarkTop:
      out_ += "$$.";
      break;
    case AnchorKind::MarksAll:
      out_ += "((@))";
      break;
    case AnchorKind::MarksName:
      out_ += "((@";
      out_ += a.name;
      out_ += "))";
      break;
    case AnchorKind::NodeId:
      text("((!");
      expr(a.expr.get());
      text("))");
      break;
  }
}

void QueryWriter::write_projection(const Projection& p) {
  switch (p.kind) {
    case ProjectionKind::Property:
      out_ += "::";
      break;
    case ProjectionKind::Core:
      out_ += ":::";
      break;
    case ProjectionKind::Adapter:
      out_ += "::::";
      break;
  }
  // A projection without a key is just its colons: two, three or four by kind.
  if (!p.key) return;
  // Bare, these would read as the retired connective words.
  if (*p.key == "or" || *p.key == "and" || *p.key == "not") {
    out_ += text_literal(*p.key);
  } else {
    append_query_name(*p.key, out_);
  }
}

void QueryWriter::write_element(const Step& s) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, MarkStep>) {
          if (n.name) {
            out_ += " .";
            append_push_name(*n.name, out_);
            out_ += ' ';
          } else {
            out_ += " . ";
          }
        } else if constexpr (std::is_same_v<T, PlainStep>) {
          write_step(n);
        } else if constexpr (std::is_same_v<T, GroupStep>) {
          write_group(n);
        } else {
          text(" .");
          if (n.name) text(*n.name);
          text("(");
          if (const auto* body = std::get_if<Expr>(&n.body)) {
            expr(body);
          } else if (const auto& query = std::get<std::unique_ptr<Query>>(n.body)) {
            // The task holds a raw pointer while the step keeps ownership, so the tree must
            // outlive the queue. A null query leaves the parentheses empty.
            queue(Op::Query, query.get());
          }
          text(")");
        }
      },
      s.node);
}

// The arrow, reach and leading names go directly to out_; once a nested scope is queued,
// everything after it must be queued too. Traits, predicates and the leaf "$" close each form in
// that order.
void QueryWriter::write_step(const PlainStep& s) {
  const AxisKind kind = s.axis.kind;
  // The property-bound forms put "::property" before their arrow.
  if (kind != AxisKind::Resolve && kind != AxisKind::ValueMatch) {
    const std::string_view axis = axis_text(kind);
    // A parent step writes no test for any name: the next "\\" would join it
    // into another axis, so it names its test.
    if (axis.starts_with('\\') && out_.ends_with('\\')) out_ += '*';
    out_ += axis;
  }
  if (writes_reach(kind)) append_reach(s.axis.reach, out_);
  switch (kind) {
    case AxisKind::Resolve:
      if (s.axis.property) {
        out_ += "::";
        append_query_name(*s.axis.property, out_);
      }
      out_ += "-->";
      if (s.axis.label) append_query_name(*s.axis.label, out_);
      break;
    case AxisKind::ReverseResolve:
      if (s.axis.label) append_query_name(*s.axis.label, out_);
      // A named property wins over any_property. A scope with property p gives "(scope::p)", any
      // property alone "(::*)", and with none of the three the parentheses are dropped.
      if (s.axis.scope || s.axis.property || s.axis.any_property) {
        text("(");
        if (s.axis.scope) elements(*s.axis.scope);
        if (s.axis.property) {
          text("::");
          query_name(*s.axis.property);
        } else if (s.axis.any_property) {
          text("::*");
        }
        text(")");
      }
      break;
    case AxisKind::ValueMatch:
      out_ += "::";
      if (s.axis.property) append_query_name(*s.axis.property, out_);
      out_ += "=>(";
      if (s.axis.scope) elements(*s.axis.scope);
      text("::");
      // query_name() queues the target; append_query_name would put it in out_ before the queued
      // scope.
      query_name(s.axis.target);
      text(")");
      break;
    default:
      write_step_name(s);
      break;
  }
  write_step_suffix(s.traits, s.predicates);
  if (s.leaf) text("$");
}

void QueryWriter::write_step_name(const PlainStep& s) {
  // Labels replace the name test, which is not written when they are present.
  if (!s.labels.empty()) {
    name_alternatives(s.labels);
    return;
  }
  const AxisKind kind = s.axis.kind;
  if ((kind == AxisKind::Parent || kind == AxisKind::Ancestors) && s.test.kind() == NameTestKind::Any) return;
  if (kind == AxisKind::PrevSibling) {
    // "<-x" would read as the incoming-link arrow.
    const auto* name = std::get_if<NameTestName>(&s.test.node);
    if (name && name->name.starts_with('-')) {
      out_ += text_literal(name->name);
      return;
    }
  }
  // Built apart from out_ because the blank depends on the first character of the finished text.
  // Without it a leading digit or "-" would stand directly against the arrow.
  std::string name;
  append_name_test_text(s.test, name);
  if (kind == AxisKind::LinksIn && !name.empty() && name[0] >= '0' && name[0] <= '9') out_ += ' ';
  if (kind == AxisKind::LinksBoth && name.starts_with('-')) out_ += ' ';
  out_ += name;
}

void QueryWriter::write_step_suffix(const TraitFilter& traits, const std::vector<StepFilter>& predicates) {
  if (!traits.empty()) label_clause(traits);
  for (const StepFilter& f : predicates) predicate(f);
}

void QueryWriter::write_group(const GroupStep& g) {
  text("(");
  for (std::size_t i = 0; i < g.alternatives.size(); ++i) {
    if (i > 0) text("|");
    elements(g.alternatives[i]);
  }
  text(")");
  // Without a maximum, minimum 0 gives "*", 1 gives "+" and 3 gives "{3;}". Equal bounds of 2 give
  // "{2}", and exactly once writes nothing. Bounds 0 and 1 stay "{0;1}", because the "?" written
  // after the suffix is the reach mark.
  if (!g.max) {
    if (g.min == 0) {
      text("*");
    } else if (g.min == 1) {
      text("+");
    } else {
      text("{");
      integer(g.min);
      text(";}");
    }
  } else if (*g.max == g.min) {
    if (g.min != 1) {
      text("{");
      integer(g.min);
      text("}");
    }
  } else {
    text("{");
    integer(g.min);
    text(";");
    integer(*g.max);
    text("}");
  }
  write_step_suffix(g.traits, g.predicates);
  if (g.reach == Reach::Question) text("?");
  if (g.reach == Reach::Bang) text("!");
}

void QueryWriter::write_name_test(const NameTest& t) { append_name_test_text(t, out_); }

// The outer list is joined by "&&", each inner list by "||". One list of a and b gives "(a || b)";
// adding a second list with c gives "((a || b) && c)". A single plain test a gives "(!!a)", a
// single negated one "(!a)".
void QueryWriter::write_name_alternatives(const std::vector<std::vector<LabelTest>>& labels) {
  auto item = [&](const LabelTest& test) {
    if (test.negated) out_ += '!';
    append_name_test_text(test.test, out_);
  };
  auto items = [&](const std::vector<LabelTest>& group) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) out_ += " || ";
      item(group[i]);
    }
  };
  out_ += '(';
  if (labels.size() == 1) {
    // "(a)" after an arrow reads as a step group; the double negation keeps
    // it a label selection of the same one test.
    if (labels[0].size() == 1 && !labels[0][0].negated) out_ += "!!";
    items(labels[0]);
  } else {
    for (std::size_t g = 0; g < labels.size(); ++g) {
      if (g > 0) out_ += " && ";
      const bool grouped = labels[g].size() >= 2;
      if (grouped) out_ += '(';
      items(labels[g]);
      if (grouped) out_ += ')';
    }
  }
  out_ += ')';
}

void QueryWriter::write_label_clause(const TraitFilter& traits) {
  if (traits.empty()) return;
  // A negated word carries its "!" inside the string. It is split off first, so that
  // append_label_word sees the word alone and the "!" stays an operator.
  auto word = [&](const std::string& w) {
    if (w.starts_with('!')) {
      out_ += '!';
      append_label_word(std::string_view(w).substr(1), out_);
    } else {
      append_label_word(w, out_);
    }
  };
  out_ += '<';
  for (std::size_t g = 0; g < traits.size(); ++g) {
    if (g > 0) out_ += " && ";
    // Parentheses matter only beside another group: [[a, b]] gives "<a || b>", while [[a, b],
    // [!c]] gives "<(a || b) && !c>".
    const bool grouped = traits.size() > 1 && traits[g].size() >= 2;
    if (grouped) out_ += '(';
    for (std::size_t i = 0; i < traits[g].size(); ++i) {
      if (i > 0) out_ += " || ";
      word(traits[g][i]);
    }
    if (grouped) out_ += ')';
  }
  out_ += '>';
}

// Index and range go straight to out_. A condition can nest, so it and both of its brackets are
// queued. A range from 2 without an end gives "[2..]".
void QueryWriter::write_predicate(const StepFilter& f) {
  if (const auto* index = std::get_if<StepFilterIndex>(&f.node)) {
    out_ += '[';
    append_integer(index->value, out_);
    out_ += ']';
  } else if (const auto* range = std::get_if<StepFilterRange>(&f.node)) {
    out_ += '[';
    if (range->from) append_integer(*range->from, out_);
    out_ += "..";
    if (range->to) append_integer(*range->to, out_);
    out_ += ']';
  } else {
    text("[");
    condition(&std::get<StepFilterExpr>(f.node).predicate);
    text("]");
  }
}

}  // namespace nilvo::unparse_detail
