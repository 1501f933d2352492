#pragma once

#include "nilvo-base/src/names/names.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {

// The query syntax tree. Every variant set is a closed tagged union whose tag
// order is fixed: the evaluator, the pipeline dispatcher and the reflection
// switch on these tags. Where a node is a std::variant, the variant index is
// the tag (`kind()` reads it); the small nodes are a tag and their payload
// fields, only the fields of the tag being meaningful.
//
// The tree is strictly owned. Expressions and conditions built by the parser's
// loops (a + b + c …, a.b.c …, x && y && z …) lean into long chains that no
// recursion guard bounds, so `Expr` and `Predicate` take their own chains
// apart without recursion. Every other kind of nesting comes from a parser
// recursion, which the nesting guard bounds at 64. Deep copies are explicit
// (`clone()`), and copy those chains without recursion too.

struct Expr;
struct Predicate;
struct Step;
struct Push;
struct Query;
struct TableRow;
struct NamedExpr;
struct InterpSegment;
struct MatchArm;
// A compiled regular expression; defined by the regex support.
struct CompiledRegex;

// ---------------------------------------------------------------- projections

enum class ProjectionKind : std::uint8_t {
  Property = 0,  // "property": optional key ("::name", or "::" alone)
  Core = 1,      // "core": ":::key"
  Adapter = 2,   // "adapter": "::::key"
};

struct Projection {
  ProjectionKind kind = ProjectionKind::Property;
  // Absent only for a property projection written without a key.
  std::optional<std::string> key;
};

// ---------------------------------------------------------------- registers

enum class RecallKind : std::uint8_t {
  Topic = 0,           // "$."
  Position = 1,        // "$.3"
  Name = 2,            // "$.name"
  At = 3,              // "@."
  Percent = 4,         // "%."
  PercentPercent = 5,  // "%%."
};

struct RecallRef {
  RecallKind kind = RecallKind::Topic;
  std::uint64_t position = 0;  // Position
  std::string name;            // Name
};

// ---------------------------------------------------------------- name tests

enum class NameTestKind : std::uint8_t { Name = 0, Glob = 1, Regex = 2, Any = 3, Dot = 4 };

struct NameTestName {
  std::string name;
};
// A compiled glob shared by every copy of its name test, so copying a tree
// never copies or recompiles the pattern. Reads as the Glob it holds.
class SharedGlob {
 public:
  SharedGlob() = default;
  SharedGlob(Glob glob);  // NOLINT: implicit, so a compiled Glob is the payload
  const Glob& get() const noexcept;
  operator const Glob&() const noexcept { return get(); }  // NOLINT: reads as the Glob
  const std::string& source() const noexcept { return get().source(); }

 private:
  std::shared_ptr<const Glob> compiled_;
};

struct NameTestGlob {
  SharedGlob glob;  // its source() is the pattern text
};
struct NameTestRegex {
  std::string source;
  std::shared_ptr<const CompiledRegex> compiled;  // shared by copies; null only in hand-built trees
};
struct NameTestAny {};
struct NameTestDot {};

struct NameTest {
  std::variant<NameTestName, NameTestGlob, NameTestRegex, NameTestAny, NameTestDot> node;
  NameTestKind kind() const noexcept { return static_cast<NameTestKind>(node.index()); }
};

// One label test of an edge step's label selection.
struct LabelTest {
  NameTest test;
  bool negated = false;
};

// Conjunctive normal form over trait words: every clause must hold; a clause
// holds when one of its literals does ("x", "!x", "*", "!*").
using TraitFilter = std::vector<std::vector<std::string>>;

// ---------------------------------------------------------------- axes

enum class AxisKind : std::uint8_t {
  Children = 0,           // "/"
  Descendants = 1,        // "//"                   reach
  WholeArbor = 2,         // "*//"
  Parent = 3,             // "\"
  Ancestors = 4,          // "\\"                   reach
  NextSibling = 5,        // ">"
  PrevSibling = 6,        // "<"
  FollowingSiblings = 7,  // ">>"                   reach
  PrecedingSiblings = 8,  // "<<"                   reach
  LinksOut = 9,           // "->"
  LinksIn = 10,           // "<-"
  LinksBoth = 11,         // "--"
  Resolve = 12,           // "-->"                  property, label
  ReverseResolve = 13,    // "<--"                  property or any, label, scope
  ValueMatch = 14,        // "=>"                   scope, property, target
};

// Written after the axis: nothing, "?" or "!".
enum class Reach : std::uint8_t { None = 0, Question = 1, Bang = 2 };

struct Axis {
  AxisKind kind = AxisKind::Children;
  Reach reach = Reach::None;                  // Descendants, Ancestors, the sibling runs
  std::optional<std::string> property;        // Resolve, ReverseResolve, ValueMatch (always set there)
  bool any_property = false;                  // ReverseResolve written with "*" (property absent)
  std::optional<std::string> label;           // Resolve, ReverseResolve
  std::optional<std::vector<Step>> scope;     // ReverseResolve, ValueMatch
  std::string target;                         // ValueMatch: the candidate's property

  Axis();
  explicit Axis(AxisKind kind, Reach reach = Reach::None);
  Axis(Axis&&) noexcept;
  Axis& operator=(Axis&&) noexcept;
  ~Axis();

  Axis clone() const;
};

// ---------------------------------------------------------------- anchors

enum class AnchorKind : std::uint8_t {
  None = 0,       // the current node
  Anchored = 1,   // the root
  Mark = 2,       // name
  MarkIndex = 3,  // index (1-based)
  MarkTop = 4,
  MarksAll = 5,
  MarksName = 6,  // name
  NodeId = 7,     // expr
};

struct Anchor {
  AnchorKind kind = AnchorKind::None;
  std::string name;            // Mark, MarksName
  std::uint64_t index = 0;     // MarkIndex
  std::unique_ptr<Expr> expr;  // NodeId

  Anchor();
  explicit Anchor(AnchorKind kind);
  Anchor(Anchor&&) noexcept;
  Anchor& operator=(Anchor&&) noexcept;
  ~Anchor();

  Anchor clone() const;
};

// ---------------------------------------------------------------- branches

struct Branch {
  std::optional<Projection> projection;
  Anchor anchor;
  std::vector<Step> steps;

  Branch();
  Branch(Branch&&) noexcept;
  Branch& operator=(Branch&&) noexcept;
  ~Branch();

  Branch clone() const;
};

// ---------------------------------------------------------------- expressions

enum class ExprKind : std::uint8_t {
  Pattern = 0,
  Path = 1,
  Literal = 2,
  Arith = 3,
  Neg = 4,
  Parens = 5,
  Recall = 6,
  Topic = 7,
  Field = 8,
  ValueMeta = 9,
  PeerReg = 10,
  Captures = 11,
  List = 12,
  Table = 13,
  RecordList = 14,
  Range = 15,
  Index = 16,
  Ordinal = 17,
  Param = 18,
  Capture = 19,
  Outer = 20,
  Edge = 21,
  Capsae = 22,
  Seed = 23,
  Piped = 24,
  Now = 25,
  Cond = 26,
  Coalesce = 27,
  Edges = 28,
  Interp = 29,
  Match = 30,
  Context = 31,
};

enum class ArithOp : std::uint8_t { Add = 0, Sub, Mul, Div, Idiv, Mod, Times };

struct ExprPattern {
  std::vector<std::optional<std::string>> segments;  // absent: a wildcard piece
};
struct ExprPath {
  Branch branch;
};
struct ExprLiteral {
  Value value;
};
struct ExprArith {
  std::unique_ptr<Expr> left;
  std::unique_ptr<Expr> right;
  ArithOp op = ArithOp::Add;
};
struct ExprNeg {
  std::unique_ptr<Expr> operand;
};
struct ExprParens {
  std::unique_ptr<Predicate> condition;
};
struct ExprRecall {
  RecallRef ref;
};
struct ExprTopic {};
struct ExprField {
  std::string name;
  std::unique_ptr<Expr> base;
};
struct ExprValueMeta {
  std::string key;
  std::unique_ptr<Expr> base;
};
struct ExprPeerReg {
  RecallRef ref;
  std::unique_ptr<Expr> base;
};
struct ExprCaptures {};
struct ExprList {
  std::vector<Expr> items;
};
struct ExprTable {
  std::vector<TableRow> rows;
  std::optional<std::vector<std::string>> columns;
};
struct ExprRecordList {
  std::vector<std::string> names;
  std::vector<std::vector<NamedExpr>> records;
};
struct ExprRange {
  std::unique_ptr<Expr> start;
  std::unique_ptr<Expr> end;
  std::unique_ptr<Expr> step;  // may be null
};
struct IndexSlice {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
};
struct ExprIndex {
  // A position, a slice or a key, in that tag order.
  std::variant<std::int64_t, IndexSlice, std::string> selector;
  std::optional<Projection> projection;
  std::unique_ptr<Expr> target;
  // The second selector of "head[sel, sel]", when one is written.
  std::optional<std::variant<std::int64_t, IndexSlice, std::string>> second;
};
struct ExprOrdinal {};
struct ExprParam {
  std::string name;
};
struct ExprCapture {
  std::uint64_t group = 0;
};
struct ExprOuter {
  std::unique_ptr<Expr> operand;
};
struct ExprEdge {
  std::optional<Projection> projection;
};
struct ExprCapsae {
  std::optional<Projection> projection;
};
struct ExprSeed {};
struct ExprPiped {
  std::unique_ptr<Expr> input;
  std::vector<Push> stages;
};
struct ExprNow {};
struct ExprCond {
  std::unique_ptr<Predicate> condition;
  std::unique_ptr<Expr> then_expr;
  std::unique_ptr<Expr> else_expr;
};
struct ExprCoalesce {
  std::unique_ptr<Expr> left;
  std::unique_ptr<Expr> right;
};
struct ExprEdges {
  std::optional<Projection> projection;
};
struct ExprInterp {
  std::vector<InterpSegment> parts;
};
struct ExprMatch {
  std::unique_ptr<Expr> subject;
  std::vector<MatchArm> arms;
  std::unique_ptr<Expr> fallback;
};
struct ExprContext {
  std::optional<std::int64_t> level;
  std::optional<Projection> projection;
  std::vector<Step> steps;
};

using ExprNode =
    std::variant<ExprPattern, ExprPath, ExprLiteral, ExprArith, ExprNeg, ExprParens, ExprRecall, ExprTopic,
                 ExprField, ExprValueMeta, ExprPeerReg, ExprCaptures, ExprList, ExprTable, ExprRecordList,
                 ExprRange, ExprIndex, ExprOrdinal, ExprParam, ExprCapture, ExprOuter, ExprEdge, ExprCapsae,
                 ExprSeed, ExprPiped, ExprNow, ExprCond, ExprCoalesce, ExprEdges, ExprInterp, ExprMatch,
                 ExprContext>;

struct Expr {
  ExprNode node;

  Expr();
  Expr(ExprNode node) noexcept;  // NOLINT: implicit, so payloads convert
  Expr(Expr&&) noexcept;
  Expr& operator=(Expr&&) noexcept;
  // Without recursion over chains of expressions.
  ~Expr();

  ExprKind kind() const noexcept { return static_cast<ExprKind>(node.index()); }
  // A deep copy; chains of expressions are copied without recursion.
  Expr clone() const;
};

std::unique_ptr<Expr> make_expr(ExprNode node);
std::unique_ptr<Expr> make_expr(Expr expr);

// ---------------------------------------------------------------- predicates

enum class PredicateKind : std::uint8_t { Or = 0, And = 1, Not = 2, Compare = 3, Truth = 4 };

enum class CompareOp : std::uint8_t {
  Eq = 0,    // "="
  Ne,        // "!="
  Lt,        // "<"
  Le,        // "<="
  Gt,        // ">"
  Ge,        // ">="
  Match,     // "=="
  NotMatch,  // "!=="
  Contains,  // "*="
};

struct PredicateOr {
  std::unique_ptr<Predicate> left;
  std::unique_ptr<Predicate> right;
};
struct PredicateAnd {
  std::unique_ptr<Predicate> left;
  std::unique_ptr<Predicate> right;
};
struct PredicateNot {
  std::unique_ptr<Predicate> operand;
};
struct PredicateCompare {
  Expr left;
  Expr right;
  CompareOp op = CompareOp::Eq;
};
struct PredicateTruth {
  Expr expr;
};

using PredicateNode = std::variant<PredicateOr, PredicateAnd, PredicateNot, PredicateCompare, PredicateTruth>;

struct Predicate {
  PredicateNode node;

  Predicate();
  Predicate(PredicateNode node) noexcept;  // NOLINT: implicit, so payloads convert
  Predicate(Predicate&&) noexcept;
  Predicate& operator=(Predicate&&) noexcept;
  // Without recursion over chains of connectives.
  ~Predicate();

  PredicateKind kind() const noexcept { return static_cast<PredicateKind>(node.index()); }
  Predicate clone() const;
};

std::unique_ptr<Predicate> make_predicate(PredicateNode node);
std::unique_ptr<Predicate> make_predicate(Predicate predicate);

// The syntax tree's bracketed filter of a step or a "select" stage (the
// adapter interface has its own, smaller StepPredicate for sources).
enum class StepFilterKind : std::uint8_t { Expr = 0, Index = 1, Range = 2 };

struct StepFilterExpr {
  Predicate predicate;
};
struct StepFilterIndex {
  std::int64_t value = 0;  // 1-based; negative counts from the end
};
struct StepFilterRange {
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
};

struct StepFilter {
  std::variant<StepFilterExpr, StepFilterIndex, StepFilterRange> node;
  StepFilterKind kind() const noexcept { return static_cast<StepFilterKind>(node.index()); }
  StepFilter clone() const;
};

// ---------------------------------------------------------------- small expression parts

struct NamedExpr {
  std::optional<std::string> name;
  Expr value;
  NamedExpr clone() const;
};

enum class TableRowKind : std::uint8_t { Positional = 0, Named = 1 };

struct TableRow {
  std::variant<std::vector<Expr>, std::vector<NamedExpr>> cells;
  TableRowKind kind() const noexcept { return static_cast<TableRowKind>(cells.index()); }
  TableRow clone() const;
};

// One piece of an interpolated string (the lexer's InterpPart is the raw
// token piece; this is the parsed one).
enum class InterpSegmentKind : std::uint8_t { Literal = 0, Expr = 1, Strict = 2, Default = 3 };

struct InterpLiteral {
  std::string text;
};
struct InterpExpr {
  Expr expr;
};
struct InterpStrict {
  Expr expr;
  std::optional<std::string> message;
};
struct InterpDefault {
  Expr expr;
  Expr fallback;
};

struct InterpSegment {
  std::variant<InterpLiteral, InterpExpr, InterpStrict, InterpDefault> node;
  InterpSegmentKind kind() const noexcept { return static_cast<InterpSegmentKind>(node.index()); }
  InterpSegment clone() const;
};

struct MatchArm {
  Expr pattern;
  bool regex = false;
  Expr result;
  MatchArm clone() const;
};

// ---------------------------------------------------------------- steps

enum class StepKind : std::uint8_t { Mark = 0, Step = 1, Group = 2, ExprPush = 3 };

struct MarkStep {
  std::optional<std::string> name;
};

struct PlainStep {
  std::vector<std::vector<LabelTest>> labels;  // non-empty: replaces `test` as the matcher
  TraitFilter traits;
  std::vector<StepFilter> predicates;
  NameTest test;
  Axis axis;
  bool leaf = false;
};

struct GroupStep {
  std::optional<std::int64_t> max;
  std::int64_t min = 0;
  std::vector<std::vector<Step>> alternatives;
  std::vector<StepFilter> predicates;
  TraitFilter traits;
  Reach reach = Reach::None;
};

// An in-path stage: an expression, or an owned sub-query ("subcontext").
struct ExprPushStep {
  std::variant<Expr, std::unique_ptr<Query>> body;
  std::optional<std::string> name;
};

struct Step {
  std::variant<MarkStep, PlainStep, GroupStep, ExprPushStep> node;
  StepKind kind() const noexcept { return static_cast<StepKind>(node.index()); }
  Step clone() const;
};

// ---------------------------------------------------------------- command arguments

enum class CommandArgKind : std::uint8_t {
  Literal = 0,
  Expression = 1,
  Span = 2,           // a range of integers
  Option = 3,         // a named option with a literal value
  SegmentOption = 4,  // an option of the option segment ("-i", "--name=value")
  Pairs = 5,          // an inline operand: left = right
};

struct LiteralArg {
  Value value;
};
struct ExpressionArg {
  Expr expr;
};
struct SpanArg {
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;
};
struct OptionArg {
  std::string name;
  Value value;
};
struct SegmentOptionArg {
  std::string name;
  std::optional<Expr> value;
};
struct PairsArg {
  Expr left;
  Expr right;
};

struct CommandArg {
  std::variant<LiteralArg, ExpressionArg, SpanArg, OptionArg, SegmentOptionArg, PairsArg> node;
  CommandArgKind kind() const noexcept { return static_cast<CommandArgKind>(node.index()); }
  CommandArg clone() const;
};

// ---------------------------------------------------------------- pipeline stages

enum class PushKind : std::uint8_t {
  Cmd = 0,
  Push = 1,
  Subcontext = 2,
  Expr = 3,
  ExprPush = 4,
  Agg = 5,
  AggPush = 6,
  AggRecord = 7,
  AggRecall = 8,
  Select = 9,
  Filter = 10,
  Recall = 11,
  RecordWith = 12,
  RecordPush = 13,
  Spread = 14,
  FieldsPush = 15,
  Nav = 16,
  Append = 17,
  AppendFields = 18,
  Map = 19,
  Repeat = 20,
};

// A command call: the name (a library-qualified name is "lib:command") and
// its arguments. The "cmd" and "agg" stages are calls.
// The value of a literal operand, or null for any other.
const Value* literal_of(const CommandArg& arg) noexcept;
// The text of a literal text operand, or null for any other.
const std::string* literal_text_of(const CommandArg& arg) noexcept;

struct Call {
  std::string name;
  std::vector<CommandArg> args;
  Call clone() const;
  // Whether an argument is an expression, to be evaluated per capsa.
  bool has_expression_argument() const noexcept;
};

struct CmdStage : Call {};
struct PushStage {
  std::optional<std::string> name;
};
struct SubcontextStage {
  std::unique_ptr<Query> query;
  std::optional<std::string> name;
};
struct ExprStage {
  Expr expr;
};
struct ExprPushStage {
  std::optional<std::string> name;
  Expr expr;
};
struct AggStage : Call {};
struct AggPushStage {
  std::optional<std::string> name;
  Expr expr;
};
struct AggRecordStage {
  std::string name;  // the command name of the record literal
  std::vector<CommandArg> args;
  bool enriched = false;
};
struct AggRecallStage {
  RecallRef ref;
};
struct SelectStage {
  StepFilter predicate;
};
struct FilterStage {
  Predicate predicate;
};
struct RecallStage {
  RecallRef ref;
};
struct RecordWithStage {
  std::string name;
  std::vector<CommandArg> args;
};
struct RecordPushStage {
  std::optional<std::string> name;
  std::string record_name;
  std::vector<CommandArg> args;
  bool enriched = false;
};
struct SpreadStage {
  bool outer = false;
};
struct FieldsPushStage {};
struct NavStage {
  Branch branch;
};
struct AppendStage {
  std::unique_ptr<Push> stage;
  bool overwrite = false;
};
struct AppendFieldsStage {
  std::vector<NamedExpr> fields;
  bool overwrite = false;
};
struct MapStage {
  std::unique_ptr<Push> stage;
};
struct RepeatStage {
  std::int64_t min = 0;
  std::optional<std::int64_t> max;
  std::unique_ptr<Push> stage;
};

using PushNode =
    std::variant<CmdStage, PushStage, SubcontextStage, ExprStage, ExprPushStage, AggStage, AggPushStage,
                 AggRecordStage, AggRecallStage, SelectStage, FilterStage, RecallStage, RecordWithStage,
                 RecordPushStage, SpreadStage, FieldsPushStage, NavStage, AppendStage, AppendFieldsStage,
                 MapStage, RepeatStage>;

struct Push {
  PushNode node;
  PushKind kind() const noexcept { return static_cast<PushKind>(node.index()); }
  // The call of a "cmd" or "agg" stage; null for every other kind.
  const Call* call() const noexcept;
  Call* call() noexcept;
  Push clone() const;
};

// ---------------------------------------------------------------- queries

struct Query {
  std::vector<Query> correlations;  // joined with "<=>", each flat
  std::vector<Branch> branches;
  std::vector<Push> pipeline;
  std::uint64_t splice_mark = 0;  // leading stages of `pipeline` that belong to the driving query
  bool outer = false;             // a joined query written "<=>?"
  Query clone() const;
};

// ---------------------------------------------------------------- kind words
//
// The system's names for the node types: in messages, in the reflected arbor
// and in the tree dump. Expr 12 and 14 are both "list", Push 17 and 18 both
// "append".

std::string_view kind_word(ProjectionKind kind) noexcept;  // "property", "core", "adapter"
std::string_view kind_word(NameTestKind kind) noexcept;    // the matcher-kind: "name" … "dot"
// A plain step's matcher-kind: "labels" when it has a label selection, else its test's.
std::string_view matcher_kind_word(const PlainStep& step) noexcept;
std::string_view kind_word(ExprKind kind) noexcept;
std::string_view kind_word(PredicateKind kind) noexcept;   // "or" … "compare"; "truth" for 4 (shown as its expression)
std::string_view kind_word(StepFilterKind kind) noexcept;  // "expr", "index", "range"
std::string_view kind_word(StepKind kind) noexcept;        // "mark", "step", "group", "expr-push"
std::string_view kind_word(const Step& step) noexcept;     // as above, "subcontext" for a sub-query push
std::string_view kind_word(PushKind kind) noexcept;
// The arbor node of a command argument; "expr" for tag 1 (shown as its expression).
std::string_view kind_word(CommandArgKind kind) noexcept;
// The arbor node of an interpolation piece; "expr" for tag 1.
std::string_view kind_word(InterpSegmentKind kind) noexcept;
// The arbor property of an anchor: "" for the empty anchor, "anchored", "mark", …, "node-id".
std::string_view kind_word(AnchorKind kind) noexcept;

// "/", "//", "*//", "\", "\\", ">", "<", ">>", "<<", "->", "<-", "--", "-->", "<--", "=>".
std::string_view axis_text(AxisKind kind) noexcept;
// The axis text with its reach character ("//?", ">>!").
std::string axis_display(const Axis& axis);
// "=", "!=", "<", "<=", ">", ">=", "==", "!==", "*=".
std::string_view compare_op_text(CompareOp op) noexcept;
// "+", "-", "*", "div", "idiv", "mod", "x".
std::string_view arith_op_text(ArithOp op) noexcept;
// "$.", "$.3", "$.name", "@.", "%.", "%%.".
std::string recall_ref_text(const RecallRef& ref);
// The type word of a literal value: "null", "bool", "int", "float", "text", "list", "record",
// "table", "instant", "duration", "period", "quantity", "library".
std::string_view literal_type_word(const Value& value) noexcept;

// ---------------------------------------------------------------- the tree as text
// A compact one-line text of a syntax tree in its kind words, for tests and
// debugging: `branch(step(/, name "a"), group({3;3}, [step(/, dot)]))`,
// `compare(==, path(property "x"), pattern(*, "abc", *))`. Texts are quoted as
// text literals; label and trait words are written bare. Written without
// recursion, so any tree the parser builds can be dumped.

std::string dump_tree(const Query& query);
std::string dump_tree(const Branch& branch);
std::string dump_tree(const Step& step);
std::string dump_tree(const Expr& expr);
std::string dump_tree(const Predicate& predicate);
std::string dump_tree(const StepFilter& predicate);
std::string dump_tree(const Push& stage);
std::string dump_tree(const Anchor& anchor);
std::string dump_tree(const NameTest& test);
std::string dump_tree(const Projection& projection);
// "[[x], [y, !z]]"
std::string dump_labels(const std::vector<std::vector<LabelTest>>& labels);
std::string dump_traits(const TraitFilter& traits);

}  // namespace nilvo
