#pragma once

// The one writer behind every unparse entry. It works off an explicit task
// stack instead of recursing, so a tree of any depth (long "a + b + …" or
// "x && y && …" chains, deep hand-built or spliced trees) is written without
// growing the call stack.
//
// A handler pops one task and either writes a leaf straight into the buffer
// or queues the pieces of its node in written order; queued pieces run before
// anything that was already on the stack.

#include "nilvo-syntax/src/parser/ast.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo::unparse_detail {

class QueryWriter {
 public:
  explicit QueryWriter(std::string& out) : out_(out) {}

  // Queue one piece. Views must stay valid until `run` returns: static texts
  // or texts owned by the tree being written.
  void text(std::string_view s);
  void integer(std::int64_t n);
  void unsigned_integer(std::uint64_t n);
  void quoted(std::string_view s);      // a text literal
  void query_name(std::string_view s);  // quoted only where needed
  void push_name(std::string_view s);
  void label_word(std::string_view s);
  void regex(std::string_view source, bool split_flags);
  void recall(const RecallRef& ref);
  // An interpolation hole "${…}" (plain, strict ":?" or default ":-"); false
  // for a literal part, which each caller writes its own way.
  bool hole(const InterpSegment& part);

  void expr(const Expr* e);
  void expr_or_bare(const Expr* e);
  void condition(const Predicate* p);
  // "(" … ")" under the blank rule.
  void parenthesized(const Expr* e);
  void parenthesized(const Predicate* p);

  void path(const Branch& b);
  void root(const Anchor& a);
  void projection(const Projection& p);
  void element(const Step& s);
  void elements(const std::vector<Step>& steps);
  void step(const PlainStep& s);
  void group(const GroupStep& g);
  void name_test(const NameTest& t);
  void name_alternatives(const std::vector<std::vector<LabelTest>>& labels);
  void label_clause(const TraitFilter& traits);
  void predicate(const StepFilter& f);

  void stage(const Push& s);
  // Stages one after another, each after one blank.
  void stages_after_blank(const std::vector<Push>& list, std::size_t from, std::size_t to);
  void query(const Query& q);
  // Joined by " || "; the last one parenthesized when it ends in a leaf step
  // and the text after it begins with "|".
  void branches(const std::vector<Branch>& list, bool followed_by_pipe);
  void command_call(const Call& c);
  void argument(const CommandArg& a);
  void keyed_list(const std::vector<CommandArg>& args);

  // Drains the queue into the buffer.
  void run();

 private:
  enum class Op : std::uint8_t {
    Text,
    Integer,
    Unsigned,
    Quoted,
    QueryName,
    PushName,
    LabelWord,
    Regex,
    RegexSplit,
    Recall,
    PeerRecall,
    InterpText,   // literal text of an interpolated string
    Expr,
    ExprOrBare,
    Condition,
    Path,
    Root,
    Projection,
    Element,
    Step,
    Group,
    NameTest,
    NameAlternatives,
    LabelClause,
    Predicate,
    Stage,
    Query,
    OpenMark,     // remembers where a "(" was written
    BlankCheck,   // the blank rule on what followed the remembered "("
    BareStart,    // remembers where a bare pipeline starts
    BareEnd,      // strips its leading "| "
    Literal,      // a literal value
    LiteralText,  // a value in the literal syntax of lists and records
    HashItem,     // a header item of the "#" command: display text, quoted where needed
    SubstPart,    // a substitution part: display text with "/" escaped
    Display,      // a value's display text
    ShellText,    // literal text of a shell literal
    CommandCall,
    Argument,
    KeyedList,
    KeyedKey,     // the key of a keyed pair
    OptionText,   // one option of the option segment
    Branches,     // number: followed by "|"
    Branch,       // number: parenthesized
    TargetOpen,   // writes "(" and remembers where
    TargetClose,  // number: the rule deciding whether the target stays in parentheses
    TrimStart,    // remembers where a path written as a branch starts
    TrimEnd,      // removes the trailing blanks written since
  };

  struct Task {
    Op op = Op::Text;
    const void* node = nullptr;
    std::string_view text;
    std::uint64_t number = 0;
  };

  void queue(Op op, const void* node) { pending_.push_back(Task{op, node, {}, 0}); }
  void flush();
  void handle(const Task& t);

  // write_expressions.cpp
  void write_expr(const Expr& e);
  void write_expr_or_bare(const Expr& e);
  void write_condition(const Predicate& p);
  void write_literal(const Value& v);
  void arith_operand(const Expr* operand, ArithOp outer, bool right);
  void postfix_base(const Expr* base);
  void level_operand(const Expr* operand);
  void condition_operand(const Predicate* p);
  void bare_pipeline(const ExprPiped& piped);
  void stages(const std::vector<Push>& stages);

  // write_stages.cpp
  // `without_pipe`: the leading "| " or "@| " left out (the inner stage of
  // "+|" and "$|").
  void write_stage(const Push& s, bool without_pipe);
  void write_command_stage(const Call& c, bool without_pipe);
  void write_command_call(const Call& c);
  void write_argument(const CommandArg& a);
  void write_keyed_list(const std::vector<CommandArg>& args);
  void write_option(const SegmentOptionArg& option);
  void write_shell(const CommandArg& arg);
  void inner_stage(const Push& s);
  void push_body(const std::optional<std::string>& name, const Expr& body);
  void target(const Expr& e, std::uint64_t rule);
  void close_target(std::uint64_t rule);

  // write_stages.cpp: whole queries
  void write_query(const Query& q);
  void write_branches(const std::vector<Branch>& list, bool followed_by_pipe);
  void write_branch(const Branch& b, bool parenthesized);

  // write_paths.cpp
  void write_path(const Branch& b);
  void write_root(const Anchor& a);
  void write_projection(const Projection& p);
  void write_element(const Step& s);
  void write_step(const PlainStep& s);
  void write_step_name(const PlainStep& s);
  void write_step_suffix(const TraitFilter& traits, const std::vector<StepFilter>& predicates);
  void write_group(const GroupStep& g);
  void write_name_test(const NameTest& t);
  void write_name_alternatives(const std::vector<std::vector<LabelTest>>& labels);
  void write_label_clause(const TraitFilter& traits);
  void write_predicate(const StepFilter& f);

  std::string& out_;
  std::vector<Task> stack_;
  std::vector<Task> pending_;
  std::vector<std::size_t> marks_;
};

// Whether `text` starts with a single ":" or ";" (":" alone included), which
// must not be glued to an opening "(".
bool needs_blank_after_paren(std::string_view text) noexcept;

// A key of a keyed list: bare when it is ".N" or an identifier, else quoted.
void append_keyed_key(std::string_view key, std::string& out);

// The stage's text starts with "|" (rather than "@|", "+|" or "$|").
bool stage_begins_with_pipe(const Push& stage) noexcept;

// A branch ending in a leaf step and no projection: its "$" would run into a
// following pipe.
bool ends_in_leaf_step(const Branch& b) noexcept;

}  // namespace nilvo::unparse_detail
