/*
 * Turns a syntax tree, or one node of it, into a single line of text without recursion. An entry
 * function wraps the address of the root in a Piece and hands it to Dumper::run, which pops pieces
 * off a stack: strings go to the output, nodes are expanded into a short list of further pieces.
 * That list is built through Pieces, which places the commas, and is then stacked in reverse so
 * that it is read in the right order. Pieces hold plain pointers into the tree, so the tree must
 * stay alive and unchanged until run returns. Small parts without child nodes are formatted
 * directly by the text helpers at the top.
 */
#include "nilvo-syntax/src/parser/ast.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <utility>
#include <variant>

namespace nilvo {

namespace {

// The pieces of a node's text: fixed text, or a child written in its turn.
// The dump works off a stack of pieces instead of recursing.
struct BranchBody {
  // The same node as const Branch*, but written without the "branch(" and ")" around it. It needs
  // its own type because the variant picks the expand overload by type alone.
  const Branch* branch;
};
// A list of steps written between square brackets, used for the alternatives of a group and for
// the scope of an axis.
struct Alternative {
  const std::vector<Step>* steps;
};
// One entry of a record list; a bare vector pointer would not say how it is to be written.
struct Record {
  const std::vector<NamedExpr>* fields;
};
using Piece = std::variant<std::string, const Query*, const Branch*, BranchBody, Record, const Step*, const Expr*, const Predicate*,
                           const StepFilter*, const Push*, const CommandArg*, const NamedExpr*, const TableRow*,
                           const InterpSegment*, const MatchArm*, const Anchor*, Alternative>;

std::string dump_quoted(std::string_view text) { return text_literal(text); }

// Gives the kind word alone, or with a quoted key after it, as in property "x".
std::string projection_text(const Projection& p) {
  std::string out(kind_word(p.kind));
  if (p.key) out += " " + dump_quoted(*p.key);
  return out;
}

// The variant holds one alternative, so at most one of the three payloads is added. Kinds without
// a payload, such as any and dot, stay as their bare word.
std::string name_test_text(const NameTest& test) {
  std::string out(kind_word(test.kind()));
  if (const auto* n = std::get_if<NameTestName>(&test.node)) out += " " + dump_quoted(n->name);
  if (const auto* g = std::get_if<NameTestGlob>(&test.node)) out += " " + dump_quoted(g->glob.source());
  if (const auto* r = std::get_if<NameTestRegex>(&test.node)) out += " " + dump_quoted(r->source);
  return out;
}

std::string value_text(const Value& value) {
  std::string out(literal_type_word(value));
  // A null has nothing to show after its type word, so it must return before the space is added.
  if (value.is_null()) return out;
  out += ' ';
  // Text is quoted so that spaces, commas and brackets inside it can't be mistaken for the dump's
  // own punctuation.
  if (value.is(ValueTag::Text)) {
    out += dump_quoted(display_text(value));
  } else {
    display_value(value, out);
  }
  return out;
}

// The upper bound is left blank when there is none: 3 and 3 give {3;3}, while 0 without a maximum
// gives {0;}.
std::string quantifier_text(std::int64_t min, const std::optional<std::int64_t>& max) {
  std::string out = "{" + std::to_string(min) + ";";
  if (max) out += std::to_string(*max);
  return out + "}";
}

// Either end may be open: 2 and 5 give 2..5, a missing start gives ..5, a missing end gives 2..,
// and with both missing only the two dots remain.
std::string bound_text(const std::optional<std::int64_t>& from, const std::optional<std::int64_t>& to) {
  std::string out;
  if (from) out += std::to_string(*from);
  out += "..";
  if (to) out += std::to_string(*to);
  return out;
}

// Positions and slices are written bare and keys are quoted, so position 3 reads 3 and the key 3
// reads "3".
std::string selector_text(const std::variant<std::int64_t, IndexSlice, std::string>& selector) {
  if (const auto* position = std::get_if<std::int64_t>(&selector)) return std::to_string(*position);
  if (const auto* slice = std::get_if<IndexSlice>(&selector)) return bound_text(slice->start, slice->end);
  return dump_quoted(std::get<std::string>(selector));
}

// Writes a list of lists, keeping the nesting of the clauses. An outer list with no clauses gives
// [].
std::string label_clauses_text(const std::vector<std::vector<LabelTest>>& labels) {
  std::string out = "[";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) out += ", ";
    out += '[';
    for (std::size_t j = 0; j < labels[i].size(); ++j) {
      if (j > 0) out += ", ";
      const LabelTest& t = labels[i][j];
      if (t.negated) out += '!';
      // A plain name drops its kind word and quotes here, unlike in name_test_text. Other tests
      // keep both, so a negated glob reads like !glob "a*".
      if (const auto* n = std::get_if<NameTestName>(&t.test.node)) {
        out += n->name;
      } else {
        out += name_test_text(t.test);
      }
    }
    out += ']';
  }
  return out + "]";
}

// Same nesting as label_clauses_text, but the trait words are copied as they are, with no negation
// sign or quoting.
std::string trait_clauses_text(const TraitFilter& traits) {
  std::string out = "[";
  for (std::size_t i = 0; i < traits.size(); ++i) {
    if (i > 0) out += ", ";
    out += '[';
    for (std::size_t j = 0; j < traits[i].size(); ++j) {
      if (j > 0) out += ", ";
      out += traits[i][j];
    }
    out += ']';
  }
  return out + "]";
}

// Collects the pieces of one node in reading order and decides where commas go. It writes into a
// buffer owned by the caller and clears it at construction, so two of these must not be in use on
// the same buffer at once.
class Pieces {
 public:
  explicit Pieces(std::vector<Piece>& items) : items_(items) { items_.clear(); }

  // "word(" … ")": items are separated by ", ".
  void open(std::string_view word) {
    text(std::string(word) + "(");
    // The next item follows the opening bracket directly. Since open writes no comma before its
    // own word, a bracketed part nested in a list has to be added as a separate piece through
    // item.
    first_ = true;
  }
  void close() { text(")"); }
  // Adds text with no comma and leaves first_ alone, so an item that follows a leading bare text
  // still counts as the first one.
  void bare(std::string word) { text(std::move(word)); }
  // The comma is queued before the piece is expanded, so it appears even if the piece turns out to
  // write nothing.
  template <class T>
  void item(T piece) {
    if (!first_) text(", ");
    first_ = false;
    items_.push_back(Piece(std::move(piece)));
  }
  void item_text(std::string s) { item(std::move(s)); }
  // Queues the address of each child, not a copy. An empty vector adds neither text nor comma. T
  // must be a type whose const pointer is one of the alternatives of Piece.
  template <class T>
  void all(const std::vector<T>& children) {
    for (const T& child : children) item(&child);
  }

 private:
  void text(std::string s) { items_.push_back(Piece(std::move(s))); }
  std::vector<Piece>& items_;
  bool first_ = true;
};

// Holds the state of one dump. The entry functions create a fresh one for each call, since run
// gives its output buffer away at the end.
class Dumper {
 public:
  // For a "not" predicate the expansion is "not(", operand, ")". Stacked in reverse, "not(" is on
  // top and written first; then the operand is expanded, and its pieces land above the ")" that
  // still waits. Nesting depth therefore costs heap space in stack_, not call stack.
  std::string run(Piece root) {
    stack_.push_back(std::move(root));
    while (!stack_.empty()) {
      // Taken out before pop_back destroys the element; the pushes below may also move the whole
      // stack in memory.
      Piece next = std::move(stack_.back());
      stack_.pop_back();
      if (auto* s = std::get_if<std::string>(&next)) {
        out_ += *s;
        continue;
      }
      Pieces p(scratch_);
      std::visit([&](const auto& n) { expand(n, p); }, next);
      // Reversed because the last piece pushed is the first one popped. In forward order each node
      // would be written back to front.
      for (auto it = scratch_.rbegin(); it != scratch_.rend(); ++it) stack_.push_back(std::move(*it));
    }
    // out_ is a member, so without the move the whole text would be copied on return.
    return std::move(out_);
  }

 private:
  // std::visit needs an overload for each alternative of Piece, including strings, which run has
  // already written by this point.
  void expand(const std::string&, Pieces&) {}

  void expand(const Query* q, Pieces& p) {
    p.open("query");
    p.all(q->branches);
    // The word is an item of its own that marks where branches end and stages begin, as in
    // query(branch(...), pipeline, cmd("x")). Without stages it is left out.
    if (!q->pipeline.empty()) {
      p.item_text("pipeline");
      p.all(q->pipeline);
    }
    for (const Query& c : q->correlations) p.item(&c);
    // Zero counts as no mark and is not shown.
    if (q->splice_mark != 0) p.item_text("splice " + std::to_string(q->splice_mark));
    if (q->outer) p.item_text("outer");
    p.close();
  }

  void expand(const Branch* b, Pieces& p) {
    p.open("branch");
    body(*b, p);
    p.close();
  }

  void expand(BranchBody b, Pieces& p) { body(*b.branch, p); }

  // Shared by branches, path expressions and navigation stages, which differ in the word around
  // it. The caller opens and closes that word; this part adds the items in the order anchor,
  // steps, projection.
  void body(const Branch& b, Pieces& p) {
    if (b.anchor.kind != AnchorKind::None) p.item(&b.anchor);
    p.all(b.steps);
    if (b.projection) p.item_text(projection_text(*b.projection));
  }

  void expand(const Anchor* a, Pieces& p) {
    std::string word(kind_word(a->kind));
    switch (a->kind) {
      case AnchorKind::Mark:
      case AnchorKind::MarksName: p.bare(word + " " + dump_quoted(a->name)); break;
      case AnchorKind::MarkIndex: p.bare(word + " " + std::to_string(a->index)); break;
      case AnchorKind::NodeId:
        p.open(word);
        // Without an expression the brackets stay empty, giving node-id().
        if (a->expr) p.item(a->expr.get());
        p.close();
        break;
      // Kinds without data to show are their word alone. The word for no anchor is an empty
      // string, so "none" stands in for it; body skips such anchors, so this matters when an
      // anchor is dumped on its own.
      default: p.bare(word.empty() ? "none" : word); break;
    }
  }

  // The brackets are bare texts, so the first step gets no comma in front of it and an empty list
  // reads [].
  void expand(Alternative a, Pieces& p) {
    p.bare("[");
    p.all(*a.steps);
    p.bare("]");
  }

  void expand(Record r, Pieces& p) {
    p.open("record");
    p.all(*r.fields);
    p.close();
  }

  // The whole step is passed along with its variant content because the word for an expression
  // push is looked up from the step.
  void expand(const Step* s, Pieces& p) {
    std::visit([&](const auto& n) { step(*s, n, p); }, s->node);
  }

  void step(const Step&, const MarkStep& m, Pieces& p) { p.bare(m.name ? "mark " + dump_quoted(*m.name) : "mark"); }

  // Axis and name test come first in each plain step; the rest appears when it is set, so a
  // minimal step reads step(/, name "a").
  void step(const Step&, const PlainStep& s, Pieces& p) {
    p.open("step");
    p.item_text(axis_display(s.axis));
    p.item_text(name_test_text(s.test));
    const Axis& a = s.axis;
    // A label held by an axis of another kind is not shown.
    if (a.kind == AxisKind::ReverseResolve || a.kind == AxisKind::Resolve) {
      if (a.label) p.item_text("label " + dump_quoted(*a.label));
    }
    if (a.scope) {
      p.item_text("scope");
      // The address of the step list inside the optional scope is kept, not a copy. The word and
      // the list are two items, so it reads scope, [step(...)].
      p.item(Alternative{&*a.scope});
    }
    if (a.any_property) p.item_text("property *");
    if (a.property) p.item_text("property " + dump_quoted(*a.property));
    if (a.kind == AxisKind::ValueMatch) p.item_text("target " + dump_quoted(a.target));
    if (!s.labels.empty()) p.item_text("labels " + label_clauses_text(s.labels));
    if (!s.traits.empty()) p.item_text("traits " + trait_clauses_text(s.traits));
    p.all(s.predicates);
    if (s.leaf) p.item_text("leaf");
    p.close();
  }

  // The quantifier is written even when both bounds are equal. A reach is an item at the end here,
  // whereas a plain step shows it as a sign right behind the axis text.
  void step(const Step&, const GroupStep& g, Pieces& p) {
    p.open("group");
    p.item_text(quantifier_text(g.min, g.max));
    // Must loop by reference: the address is used after the loop has ended, so it has to point
    // into the tree and not at a loop copy.
    for (const auto& alternative : g.alternatives) p.item(Alternative{&alternative});
    if (!g.traits.empty()) p.item_text("traits " + trait_clauses_text(g.traits));
    p.all(g.predicates);
    if (g.reach == Reach::Question) p.item_text("reach ?");
    if (g.reach == Reach::Bang) p.item_text("reach !");
    p.close();
  }

  void step(const Step& whole, const ExprPushStep& s, Pieces& p) {
    p.open(kind_word(whole));
    if (s.name) p.item_text(dump_quoted(*s.name));
    if (const auto* e = std::get_if<Expr>(&s.body)) {
      // The word already says which body follows, so the body needs no label. A null query adds no
      // item at all, unlike children written through owned.
      p.item(e);
    } else if (const auto& q = std::get<std::unique_ptr<Query>>(s.body)) {
      p.item(static_cast<const Query*>(q.get()));
    }
    p.close();
  }

  void expand(const StepFilter* f, Pieces& p) {
    if (const auto* e = std::get_if<StepFilterExpr>(&f->node)) {
      p.open("expr");
      p.item(&e->predicate);
      p.close();
    } else if (const auto* i = std::get_if<StepFilterIndex>(&f->node)) {
      p.bare("index(" + std::to_string(i->value) + ")");
    } else {
      const auto& r = std::get<StepFilterRange>(f->node);
      p.bare("range(" + bound_text(r.from, r.to) + ")");
    }
  }

  void expand(const Predicate* pr, Pieces& p) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, PredicateOr> || std::is_same_v<T, PredicateAnd>) {
            // Both types have the same two operands, so they share this branch and the kind
            // supplies the word.
            p.open(kind_word(pr->kind()));
            owned(n.left, p);
            owned(n.right, p);
            p.close();
          } else if constexpr (std::is_same_v<T, PredicateNot>) {
            p.open("not");
            owned(n.operand, p);
            p.close();
          } else if constexpr (std::is_same_v<T, PredicateCompare>) {
            p.open("compare");
            p.item_text(std::string(compare_op_text(n.op)));
            p.item(&n.left);
            p.item(&n.right);
            p.close();
          } else {
            p.item(&n.expr);  // a truth test is shown as its expression
          }
        },
        pr->node);
  }

  // Writes "null" for a missing child so that the ones after it keep their place. It can't be
  // confused with a null value in the tree, which reads literal(null).
  template <class T>
  void owned(const std::unique_ptr<T>& child, Pieces& p) {
    if (child) {
      p.item(static_cast<const T*>(child.get()));
    } else {
      p.item_text("null");
    }
  }

  void expand(const Expr* e, Pieces& p) {
    std::visit([&](const auto& n) { expr(*e, n, p); }, e->node);
  }

  // For expressions that have nothing to show beyond their kind.
  void word(const Expr& e, Pieces& p) { p.bare(std::string(kind_word(e.kind()))); }

  void expr(const Expr&, const ExprPattern& n, Pieces& p) {
    p.open("pattern");
    // An empty segment is a wildcard and written as a bare *. A star that is part of the text is
    // quoted, so the two stay distinct.
    for (const auto& segment : n.segments) p.item_text(segment ? dump_quoted(*segment) : "*");
    p.close();
  }
  void expr(const Expr&, const ExprPath& n, Pieces& p) {
    p.open("path");
    body(n.branch, p);
    p.close();
  }
  void expr(const Expr&, const ExprLiteral& n, Pieces& p) { p.bare("literal(" + value_text(n.value) + ")"); }
  void expr(const Expr&, const ExprArith& n, Pieces& p) {
    p.open("arith");
    p.item_text(std::string(arith_op_text(n.op)));
    owned(n.left, p);
    owned(n.right, p);
    p.close();
  }
  void expr(const Expr&, const ExprNeg& n, Pieces& p) { unary("neg", n.operand, p); }
  void expr(const Expr&, const ExprParens& n, Pieces& p) {
    p.open("parens");
    owned(n.condition, p);
    p.close();
  }
  void expr(const Expr&, const ExprRecall& n, Pieces& p) { p.bare("recall(" + recall_ref_text(n.ref) + ")"); }
  void expr(const Expr& e, const ExprTopic&, Pieces& p) { word(e, p); }
  void expr(const Expr&, const ExprField& n, Pieces& p) { based("field", dump_quoted(n.name), n.base, p); }
  void expr(const Expr&, const ExprValueMeta& n, Pieces& p) { based("value-meta", dump_quoted(n.key), n.base, p); }
  void expr(const Expr&, const ExprPeerReg& n, Pieces& p) { based("peer-reg", recall_ref_text(n.ref), n.base, p); }
  void expr(const Expr& e, const ExprCaptures&, Pieces& p) { word(e, p); }
  void expr(const Expr&, const ExprList& n, Pieces& p) {
    p.open("list");
    p.all(n.items);
    p.close();
  }
  void expr(const Expr&, const ExprTable& n, Pieces& p) {
    p.open("table");
    p.all(n.rows);
    // Column names that are set but empty show as columns [], while absent ones show nothing.
    if (n.columns) {
      std::string columns = "columns [";
      for (std::size_t i = 0; i < n.columns->size(); ++i) {
        if (i > 0) columns += ", ";
        columns += dump_quoted((*n.columns)[i]);
      }
      p.item_text(columns + "]");
    }
    p.close();
  }
  // Uses the same word as a plain list; the names item in first place tells the two apart.
  void expr(const Expr&, const ExprRecordList& n, Pieces& p) {
    p.open("list");
    std::string names = "names [";
    for (std::size_t i = 0; i < n.names.size(); ++i) {
      if (i > 0) names += ", ";
      names += dump_quoted(n.names[i]);
    }
    p.item_text(names + "]");
    for (const auto& record : n.records) p.item(Record{&record});
    p.close();
  }
  // Start and end hold fixed places, so an open end reads "null". The step is last and can be
  // dropped without making the others ambiguous.
  void expr(const Expr&, const ExprRange& n, Pieces& p) {
    p.open("range");
    owned(n.start, p);
    owned(n.end, p);
    if (n.step) owned(n.step, p);
    p.close();
  }
  // The selectors come before the target: position 2 of the topic reads index(2, topic), and a
  // second selector follows the first.
  void expr(const Expr&, const ExprIndex& n, Pieces& p) {
    p.open("index");
    p.item_text(selector_text(n.selector));
    if (n.second) p.item_text(selector_text(*n.second));
    if (n.projection) p.item_text(projection_text(*n.projection));
    owned(n.target, p);
    p.close();
  }
  void expr(const Expr& e, const ExprOrdinal&, Pieces& p) { word(e, p); }
  void expr(const Expr&, const ExprParam& n, Pieces& p) { p.bare("param(" + dump_quoted(n.name) + ")"); }
  void expr(const Expr&, const ExprCapture& n, Pieces& p) { p.bare("capture(" + std::to_string(n.group) + ")"); }
  void expr(const Expr&, const ExprOuter& n, Pieces& p) { unary("outer", n.operand, p); }
  void expr(const Expr& e, const ExprEdge& n, Pieces& p) { projected(e, n.projection, p); }
  void expr(const Expr& e, const ExprCapsae& n, Pieces& p) { projected(e, n.projection, p); }
  void expr(const Expr& e, const ExprSeed&, Pieces& p) { word(e, p); }
  void expr(const Expr&, const ExprPiped& n, Pieces& p) {
    p.open("piped");
    owned(n.input, p);
    p.all(n.stages);
    p.close();
  }
  void expr(const Expr& e, const ExprNow&, Pieces& p) { word(e, p); }
  void expr(const Expr&, const ExprCond& n, Pieces& p) {
    p.open("cond");
    owned(n.condition, p);
    owned(n.then_expr, p);
    owned(n.else_expr, p);
    p.close();
  }
  void expr(const Expr&, const ExprCoalesce& n, Pieces& p) {
    p.open("coalesce");
    owned(n.left, p);
    owned(n.right, p);
    p.close();
  }
  void expr(const Expr& e, const ExprEdges& n, Pieces& p) { projected(e, n.projection, p); }
  void expr(const Expr&, const ExprInterp& n, Pieces& p) {
    p.open("interp");
    p.all(n.parts);
    p.close();
  }
  // The fallback closes the list in every case, as "null" when there is none, so the last item is
  // not to be read as an arm.
  void expr(const Expr&, const ExprMatch& n, Pieces& p) {
    p.open("match");
    owned(n.subject, p);
    p.all(n.arms);
    owned(n.fallback, p);
    p.close();
  }
  void expr(const Expr&, const ExprContext& n, Pieces& p) {
    p.open("context");
    if (n.level) p.item_text("level " + std::to_string(*n.level));
    p.all(n.steps);
    if (n.projection) p.item_text(projection_text(*n.projection));
    p.close();
  }

  void unary(std::string_view word, const std::unique_ptr<Expr>& operand, Pieces& p) {
    p.open(word);
    owned(operand, p);
    p.close();
  }
  // The quoted name or reference comes first and the base second, as in field("a", topic), or
  // field("a", null) without a base.
  void based(std::string_view word, std::string head, const std::unique_ptr<Expr>& base, Pieces& p) {
    p.open(word);
    p.item_text(std::move(head));
    owned(base, p);
    p.close();
  }
  // Without a projection the kind word stands alone, with no empty brackets; with one it reads
  // like edge(property "x").
  void projected(const Expr& e, const std::optional<Projection>& projection, Pieces& p) {
    if (!projection) return word(e, p);
    p.bare(std::string(kind_word(e.kind())) + "(" + projection_text(*projection) + ")");
  }

  // The name is a bare text, so the value follows the colon without a comma. An unnamed entry is
  // written as its value alone.
  void expand(const NamedExpr* n, Pieces& p) {
    if (n->name) p.bare(dump_quoted(*n->name) + ": ");
    p.item(&n->value);
  }

  void expand(const TableRow* r, Pieces& p) {
    p.open("row");
    // A row holds either positional or named cells, not a mix; the named ones show their names
    // through the NamedExpr overload.
    if (const auto* positional = std::get_if<std::vector<Expr>>(&r->cells)) {
      p.all(*positional);
    } else {
      p.all(std::get<std::vector<NamedExpr>>(r->cells));
    }
    p.close();
  }

  void expand(const InterpSegment* s, Pieces& p) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, InterpLiteral>) {
            p.bare(dump_quoted(n.text));
          } else if constexpr (std::is_same_v<T, InterpExpr>) {
            p.item(&n.expr);
          } else if constexpr (std::is_same_v<T, InterpStrict>) {
            p.open("strict");
            p.item(&n.expr);
            if (n.message) p.item_text(dump_quoted(*n.message));
            p.close();
          } else {
            // Takes whatever segment type is not named above. A new type ends up here and compiles
            // only if it has the two members used below.
            p.open("default");
            p.item(&n.expr);
            p.item(&n.fallback);
            p.close();
          }
        },
        s->node);
  }

  void expand(const MatchArm* a, Pieces& p) {
    p.open(a->regex ? "when-regex" : "when");
    p.item(&a->pattern);
    p.item(&a->result);
    p.close();
  }

  void expand(const CommandArg* a, Pieces& p) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, LiteralArg>) {
            p.bare("literal(" + value_text(n.value) + ")");
          } else if constexpr (std::is_same_v<T, ExpressionArg>) {
            p.item(&n.expr);
          } else if constexpr (std::is_same_v<T, SpanArg>) {
            p.bare("span(" + bound_text(n.from, n.to) + ")");
          } else if constexpr (std::is_same_v<T, OptionArg>) {
            // This option and the one below share a word. Here the value is a constant and can be
            // written at once; below it is a child that must go through the stack, and may be
            // missing.
            p.bare("option(" + dump_quoted(n.name) + ", literal(" + value_text(n.value) + "))");
          } else if constexpr (std::is_same_v<T, SegmentOptionArg>) {
            p.open("option");
            p.item_text(dump_quoted(n.name));
            if (n.value) p.item(&*n.value);
            p.close();
          } else {
            p.open("pairs");
            p.item(&n.left);
            p.item(&n.right);
            p.close();
          }
        },
        a->node);
  }

  // The brackets are written here, so the stage overloads add items only. A stage that adds none
  // still shows its brackets, as in fields-push().
  void expand(const Push* s, Pieces& p) {
    p.open(kind_word(s->kind()));
    std::visit([&](const auto& n) { stage(n, p); }, s->node);
    p.close();
  }

  void call(const Call& c, Pieces& p) {
    p.item_text(dump_quoted(c.name));
    p.all(c.args);
  }
  void name(const std::optional<std::string>& n, Pieces& p) {
    if (n) p.item_text(dump_quoted(*n));
  }
  void stage(const CmdStage& n, Pieces& p) { call(n, p); }
  void stage(const PushStage& n, Pieces& p) { name(n.name, p); }
  void stage(const SubcontextStage& n, Pieces& p) {
    // The name is left out when absent, but a missing query is written as "null".
    name(n.name, p);
    owned(n.query, p);
  }
  void stage(const ExprStage& n, Pieces& p) { p.item(&n.expr); }
  void stage(const ExprPushStage& n, Pieces& p) {
    name(n.name, p);
    p.item(&n.expr);
  }
  void stage(const AggStage& n, Pieces& p) { call(n, p); }
  void stage(const AggPushStage& n, Pieces& p) {
    name(n.name, p);
    p.item(&n.expr);
  }
  void stage(const AggRecordStage& n, Pieces& p) {
    p.item_text(dump_quoted(n.name));
    p.all(n.args);
    if (n.enriched) p.item_text("enriched");
  }
  void stage(const AggRecallStage& n, Pieces& p) { p.item_text(recall_ref_text(n.ref)); }
  void stage(const SelectStage& n, Pieces& p) { p.item(&n.predicate); }
  void stage(const FilterStage& n, Pieces& p) { p.item(&n.predicate); }
  void stage(const RecallStage& n, Pieces& p) { p.item_text(recall_ref_text(n.ref)); }
  void stage(const RecordWithStage& n, Pieces& p) {
    p.item_text(dump_quoted(n.name));
    p.all(n.args);
  }
  void stage(const RecordPushStage& n, Pieces& p) {
    // The optional name goes before the record name, so two leading texts mean that both are
    // present and a single one is the record name.
    name(n.name, p);
    p.item_text(dump_quoted(n.record_name));
    p.all(n.args);
    if (n.enriched) p.item_text("enriched");
  }
  void stage(const SpreadStage& n, Pieces& p) {
    if (n.outer) p.item_text("outer");
  }
  void stage(const FieldsPushStage&, Pieces&) {}
  // Uses the unwrapped form, so it reads nav(step(...)) and not nav(branch(step(...))).
  void stage(const NavStage& n, Pieces& p) { p.item(BranchBody{&n.branch}); }
  // Both append stages share one word; this one holds a nested stage, the next one a list of
  // fields.
  void stage(const AppendStage& n, Pieces& p) {
    owned(n.stage, p);
    if (n.overwrite) p.item_text("overwrite");
  }
  void stage(const AppendFieldsStage& n, Pieces& p) {
    p.all(n.fields);
    if (n.overwrite) p.item_text("overwrite");
  }
  void stage(const MapStage& n, Pieces& p) { owned(n.stage, p); }
  void stage(const RepeatStage& n, Pieces& p) {
    p.item_text(quantifier_text(n.min, n.max));
    owned(n.stage, p);
  }

  // Work still to be written, with the next piece at the back.
  std::vector<Piece> stack_;
  std::vector<Piece> scratch_;  // one node's pieces, reused
  std::string out_;
};

}  // namespace

// The node's address selects the matching alternative of Piece. The temporary Dumper lives until
// the text is returned, so the pointers it keeps don't outlast the call.
std::string dump_tree(const Query& query) { return Dumper().run(&query); }
std::string dump_tree(const Branch& branch) { return Dumper().run(&branch); }
std::string dump_tree(const Step& step) { return Dumper().run(&step); }
std::string dump_tree(const Expr& expr) { return Dumper().run(&expr); }
std::string dump_tree(const Predicate& predicate) { return Dumper().run(&predicate); }
std::string dump_tree(const StepFilter& predicate) { return Dumper().run(&predicate); }
std::string dump_tree(const Push& stage) { return Dumper().run(&stage); }
std::string dump_tree(const Anchor& anchor) { return Dumper().run(&anchor); }
// These have no child nodes to expand, so they skip the stack and use the text helpers directly.
std::string dump_tree(const NameTest& test) { return name_test_text(test); }
std::string dump_tree(const Projection& projection) { return projection_text(projection); }
std::string dump_labels(const std::vector<std::vector<LabelTest>>& labels) { return label_clauses_text(labels); }
std::string dump_traits(const TraitFilter& traits) { return trait_clauses_text(traits); }

}  // namespace nilvo
