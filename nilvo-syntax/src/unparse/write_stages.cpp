/*
 * Turns whole queries and their pipeline stages back into query text by lining up tasks in
 * pending_ that append to out_ in order. write_query places branches, correlations and stages;
 * write_stage then picks the text for one stage and hands calls to write_command_stage, which
 * tries the special literal forms before the general call form. Some choices depend on text
 * already written, so an opening position is kept on marks_ and parentheses are dropped or
 * completed once the inner text is there. The flag handed to a nested stage tells it to leave out
 * its pipe when the enclosing stage has written a sigil.
 */
#include "nilvo-syntax/src/unparse/writer.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/lexer/lexer.hpp"
#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <variant>

namespace nilvo::unparse_detail {

// ---------------------------------------------------------------- queries
// Whole queries: the expression head, branches joined by "||", correlations
// and the stages around them.

namespace {

// "= expr …": the one branch is the bare root and the first stage a value.
bool is_expression_head(const Query& q) noexcept {
  // Any correlation, extra branch, step or projection means the query needs the ordinary form; the
  // emptiness tests also keep both front() calls defined.
  if (!q.correlations.empty() || q.branches.size() != 1 || q.pipeline.empty()) return false;
  const Branch& b = q.branches.front();
  return b.anchor.kind == AnchorKind::Anchored && b.steps.empty() && !b.projection &&
         q.pipeline.front().kind() == PushKind::Expr;
}

bool begins_with_pipe(const std::vector<Push>& list, std::size_t at) noexcept {
  return at < list.size() && stage_begins_with_pipe(list[at]);
}

}  // namespace

void QueryWriter::write_query(const Query& q) {
  if (is_expression_head(q)) {
    text("= ");
    // The head reads one expression, so a "??" chain is grouped.
    level_operand(&std::get<ExprStage>(q.pipeline.front().node).expr);
    // Starts at 1 because the head has already used stage 0.
    stages_after_blank(q.pipeline, 1, q.pipeline.size());
    return;
  }
  const std::size_t size = q.pipeline.size();
  // Without correlations every stage follows the branches.
  const std::size_t before = q.correlations.empty() ? 0 : std::min<std::size_t>(q.splice_mark, size);
  // With correlations and no stage before them, a correlation sign follows the branches, so no
  // leaf "$" there needs grouping.
  const bool main_followed = q.correlations.empty() ? begins_with_pipe(q.pipeline, 0)
                                                    : before > 0 && begins_with_pipe(q.pipeline, 0);
  branches(q.branches, main_followed);
  stages_after_blank(q.pipeline, 0, before);
  for (std::size_t i = 0; i < q.correlations.size(); ++i) {
    const Query& joined = q.correlations[i];
    text(joined.outer ? " <=>? " : " <=> ");
    const bool last = i + 1 == q.correlations.size();
    const bool followed = !joined.pipeline.empty() ? begins_with_pipe(joined.pipeline, 0)
                                                   : last && begins_with_pipe(q.pipeline, before);
    branches(joined.branches, followed);
    stages_after_blank(joined.pipeline, 0, joined.pipeline.size());
  }
  stages_after_blank(q.pipeline, before, size);
}

void QueryWriter::write_branches(const std::vector<Branch>& list, bool followed_by_pipe) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text(" || ");
    const bool parenthesized = followed_by_pipe && i + 1 == list.size() && ends_in_leaf_step(list[i]);
    // Pushed by hand because queue() takes just an operation and a pointer; the last slot carries
    // the parenthesis flag to write_branch.
    pending_.push_back(Task{Op::Branch, &list[i], {}, parenthesized ? 1u : 0u});
  }
}

void QueryWriter::write_branch(const Branch& b, bool parenthesized) {
  if (parenthesized) text("(");
  queue(Op::TrimStart, nullptr);
  path(b);
  queue(Op::TrimEnd, nullptr);
  if (parenthesized) text(")");
}

// ---------------------------------------------------------------- stages
// Pipeline stages as query text, each beginning with its own pipe sigil, with
// command calls, option segments, keyed lists and the substitution and shell
// literals. Like the rest of the writer, nested stages are queued, never
// written by recursion.

namespace {

// Which texts a parenthesized target may drop its parentheses for.
enum TargetRule : std::uint64_t { ExprStageTarget = 0, AppendTarget = 1 };

// Returns a pointer into the argument, valid while the tree lives; null means that the argument is
// not a literal.
const Value* literal_value(const CommandArg& arg) noexcept {
  if (const auto* literal = std::get_if<LiteralArg>(&arg.node)) return &literal->value;
  return nullptr;
}

const std::string* text_value(const CommandArg& arg) noexcept {
  const Value* v = literal_value(arg);
  return v != nullptr && v->is(ValueTag::Text) ? &v->as_text() : nullptr;
}

// Texts the expr stage writes without parentheses: they cannot be read as a
// command or a navigation.
bool bare_stage_text(std::string_view text) noexcept {
  // The first character decides, so emptiness has to be ruled out before text[0] is read. "$x"
  // passes; "3" and "abc" do not and keep their parentheses.
  if (text.empty()) return false;
  switch (text[0]) {
    case '"':
    case ':':
    case ';':
    case '_':
    case '$':
    case '%':
    case '\'':
    case '(':
      return true;
    default:
      return text.starts_with("@-") || text.starts_with("@(");
  }
}

// Accepts more than the expr stage does: tables, record lists, the three keywords and numbers.
// "-5" passes by its second character, but a negation, written "- x", has a blank there and stays
// parenthesized.
bool bare_append_text(std::string_view text) noexcept {
  if (bare_stage_text(text)) return true;
  if (text.starts_with("@%(") || text.starts_with("#(")) return true;
  if (text == "false" || text == "null" || text == "true") return true;
  if (is_ascii_digit(text[0])) return true;
  return text.size() > 1 && text[0] == '-' && is_ascii_digit(text[1]);
}

// An option value written bare after "=": a plain word that reads back as the same text.
bool bare_option_value(std::string_view text) {
  // Keywords and texts starting with a digit or "-" are refused, so the text "5" is written as a
  // literal and stays distinct from the number 5. "a-b" passes.
  if (text.empty() || text == "false" || text == "null" || text == "true") return false;
  if (is_ascii_digit(text[0]) || text[0] == '-') return false;
  for (char32_t c : to_code_points(text)) {
    if (!is_query_alnum(c) && c != U'-' && c != U'_') return false;
  }
  return true;
}

// "--name" or a dash word key: the option segment needs no "-= " opener.
bool opens_option_segment(const SegmentOptionArg& option) {
  const std::string_view name = option.name;
  if (name.starts_with("--")) return true;
  // A name may carry its own "=": just the part before it is tested. Without one, find returns
  // npos and substr keeps the whole name.
  return is_option_word(name.substr(0, name.find('=')));
}

// Works on code points, so a letter of several bytes is tested as one character. A digit cannot
// lead and "-" is not accepted, so "my-key" fails.
bool is_identifier_key(std::string_view key) {
  const std::u32string chars = to_code_points(key);
  if (chars.empty()) return false;
  if (!(is_query_letter(chars[0]) || chars[0] == U'_')) return false;
  for (char32_t c : chars) {
    if (!is_query_alnum(c) && c != U'_') return false;
  }
  return true;
}

bool is_position_key(std::string_view key) noexcept {
  // ".3" qualifies; a lone "." fails the size test.
  return key.size() > 1 && key[0] == '.' && is_ascii_digit_text(key.substr(1));
}

// Repeats can wrap repeats, so this peels until another kind is reached. A repeat without a stage
// is returned itself, so the result is never null.
const Push* innermost(const Push& stage) noexcept {
  const Push* current = &stage;
  while (const auto* repeat = std::get_if<RepeatStage>(&current->node)) {
    if (!repeat->stage) break;
    current = repeat->stage.get();
  }
  return current;
}

}  // namespace

// The 1 tells write_stage to omit the pipe, since the enclosing stage has just written its own
// sigil.
void QueryWriter::inner_stage(const Push& s) { pending_.push_back(Task{Op::Stage, &s, {}, 1}); }

// Position keys and identifiers stay bare, as ".2" or "name"; any other key becomes a text
// literal.
void append_keyed_key(std::string_view key, std::string& out) {
  if (is_position_key(key) || is_identifier_key(key)) {
    out += key;
  } else {
    out += text_literal(key);
  }
}

// Looks through repeats because write_stage puts the bounds after the inner stage, whose sigil
// therefore comes first. The kinds listed open with "@|", "+|" or "$|". A new kind counts as
// starting with a plain pipe until it is added here.
bool stage_begins_with_pipe(const Push& stage) noexcept {
  switch (innermost(stage)->kind()) {
    case PushKind::Agg:
    case PushKind::AggPush:
    case PushKind::AggRecord:
    case PushKind::AggRecall:
    case PushKind::Select:
    case PushKind::Append:
    case PushKind::AppendFields:
    case PushKind::Map:
      return false;
    default:
      return true;
  }
}

// Whether the parentheses can go is known only once the expression is text. TargetOpen marks the
// place, the expression is written, and close_target then judges the result by the rule.
void QueryWriter::target(const Expr& e, std::uint64_t rule) {
  queue(Op::TargetOpen, nullptr);
  expr(&e);
  pending_.push_back(Task{Op::TargetClose, nullptr, {}, rule});
}

// Expects the opening parenthesis at the marked position. The integer 3 in an expr stage fails the
// bare test and becomes "( 3)"; after "+|" it passes, the parenthesis is erased and "3" remains.
// Outer marks lie earlier in out_, so neither the erase nor the insert shifts them.
void QueryWriter::close_target(std::uint64_t rule) {
  const std::size_t open = marks_.back();
  marks_.pop_back();
  // A view into out_ itself, so it must not be used after the erase or insert below.
  const std::string_view written = std::string_view(out_).substr(open + 1);
  const bool bare = rule == AppendTarget ? bare_append_text(written) : bare_stage_text(written);
  if (bare) {
    out_.erase(open, 1);
    return;
  }
  // "(3)" would read back as the register "$3".
  if (is_ascii_digit_text(written) || needs_blank_after_paren(written)) out_.insert(open + 1, 1, ' ');
  out_ += ')';
}

// OpenMark supplies the parenthesis that the last line closes, and BlankCheck has to run once the
// body is there but before the ")". An absent name gives ".(…)".
void QueryWriter::push_body(const std::optional<std::string>& name, const Expr& body) {
  text(".");
  if (name) push_name(*name);
  queue(Op::OpenMark, nullptr);
  expr_or_bare(&body);
  queue(Op::BlankCheck, nullptr);
  text(")");
}

void QueryWriter::write_stage(const Push& s, bool without_pipe) {
  // The stage's own pipe, left out where an enclosing stage writes its own.
  auto pipe = [&](std::string_view sigil) {
    // Only forms that go through this helper honour without_pipe; the append and map sigils below
    // are written regardless.
    if (!without_pipe) text(sigil);
  };
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, CmdStage>) {
          write_command_stage(n, without_pipe);
        } else if constexpr (std::is_same_v<T, PushStage>) {
          pipe("| ");
          text(".");
          if (n.name) push_name(*n.name);
        } else if constexpr (std::is_same_v<T, SubcontextStage>) {
          pipe("| ");
          text(".");
          if (n.name) push_name(*n.name);
          queue(Op::OpenMark, nullptr);
          if (n.query) query(*n.query);
          queue(Op::BlankCheck, nullptr);
          text(")");
        } else if constexpr (std::is_same_v<T, ExprStage>) {
          pipe("| ");
          target(n.expr, ExprStageTarget);
        } else if constexpr (std::is_same_v<T, ExprPushStage>) {
          pipe("| ");
          push_body(n.name, n.expr);
        } else if constexpr (std::is_same_v<T, AggStage>) {
          pipe("@| ");
          // "group" takes key and value pairs, so its arguments go through keyed_list instead of
          // the general call form.
          if (n.name == "group") {
            text("group");
            keyed_list(n.args);
          } else {
            command_call(n);
          }
        } else if constexpr (std::is_same_v<T, AggPushStage>) {
          pipe("@| ");
          push_body(n.name, n.expr);
        } else if constexpr (std::is_same_v<T, AggRecordStage>) {
          pipe("@| ");
          text(n.enriched ? "%%" : "%");
          keyed_list(n.args);
        } else if constexpr (std::is_same_v<T, AggRecallStage>) {
          pipe("@| ");
          recall(n.ref);
        } else if constexpr (std::is_same_v<T, SelectStage>) {
          pipe("@| ");
          predicate(n.predicate);
        } else if constexpr (std::is_same_v<T, FilterStage>) {
          pipe("| ");
          text("[");
          condition(&n.predicate);
          text("]");
        } else if constexpr (std::is_same_v<T, RecallStage>) {
          pipe("| ");
          recall(n.ref);
        } else if constexpr (std::is_same_v<T, RecordWithStage>) {
          pipe("| ");
          text("%%");
          keyed_list(n.args);
        } else if constexpr (std::is_same_v<T, RecordPushStage>) {
          pipe("| ");
          text(".");
          if (n.name) push_name(*n.name);
          text(n.enriched ? "%%" : "%");
          keyed_list(n.args);
        } else if constexpr (std::is_same_v<T, SpreadStage>) {
          pipe("| ");
          text(n.outer ? "...?" : "...");
        } else if constexpr (std::is_same_v<T, FieldsPushStage>) {
          pipe("| ");
          text(".%");
        } else if constexpr (std::is_same_v<T, NavStage>) {
          pipe("| ");
          queue(Op::TrimStart, nullptr);
          path(n.branch);
          queue(Op::TrimEnd, nullptr);
        } else if constexpr (std::is_same_v<T, AppendStage>) {
          text(n.overwrite ? "+|! " : "+| ");
          // The sigil is already queued, so an append without a stage leaves just that.
          if (!n.stage) return;
          // An inner expression skips its own stage form, because more texts may go without
          // parentheses after "+|" than after "|".
          if (const auto* inner = std::get_if<ExprStage>(&n.stage->node)) {
            target(inner->expr, AppendTarget);
          } else {
            inner_stage(*n.stage);
          }
        } else if constexpr (std::is_same_v<T, AppendFieldsStage>) {
          text(n.overwrite ? "+|! %(" : "+| %(");
          for (std::size_t i = 0; i < n.fields.size(); ++i) {
            if (i > 0) text("; ");
            if (n.fields[i].name) {
              text(*n.fields[i].name);
              text(" = ");
            }
            expr_or_bare(&n.fields[i].value);
          }
          text(")");
        } else if constexpr (std::is_same_v<T, MapStage>) {
          text("$| ");
          if (n.stage) inner_stage(*n.stage);
        } else if constexpr (std::is_same_v<T, RepeatStage>) {
          // The stage goes first since its bounds are written after it, and the pipe flag is
          // passed down because the repeat has no sigil of its own. Bounds 3 and 3 give "{3}", 1
          // and 4 "{1;4}", 2 without a maximum "{2;}"; unlike a step group, exactly once still
          // writes "{1}".
          if (n.stage) pending_.push_back(Task{Op::Stage, n.stage.get(), {}, without_pipe ? 1u : 0u});
          text("{");
          integer(n.min);
          if (!n.max) {
            text(";}");
          } else if (*n.max == n.min) {
            text("}");
          } else {
            text(";");
            integer(*n.max);
            text("}");
          }
        }
      },
      s.node);
}

// Each special form checks the shape of the arguments as well as the name. A call that fails the
// check, such as "s" with two arguments, falls through to the general form at the end.
void QueryWriter::write_command_stage(const Call& c, bool without_pipe) {
  const std::vector<CommandArg>& args = c.args;
  auto pipe = [&](std::string_view sigil) {
    if (!without_pipe) text("| ");
    text(sigil);
  };
  if (c.name == "#" && !args.empty()) {
    if (const Value* first = literal_value(args[0])) {
      pipe("#(");
      // A List literal is unpacked item by item inside "@(…)", so 1 and 2 give "#(@(1; 2))". Any
      // other literal is written as a single LiteralText.
      if (first->is(ValueTag::List)) {
        text("@(");
        const List& items = first->as_list();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) text("; ");
          queue(Op::HashItem, &items[i]);
        }
        text(")");
      } else {
        queue(Op::LiteralText, first);
      }
      text(")");
      return;
    }
  }
  // All three arguments must be literals, since the slash form has no place for an expression: a,
  // b and g give "s/a/b/g".
  if (c.name == "s" && args.size() == 3 && literal_value(args[0]) && literal_value(args[1]) &&
      literal_value(args[2])) {
    pipe("s/");
    queue(Op::SubstPart, literal_value(args[0]));
    text("/");
    queue(Op::SubstPart, literal_value(args[1]));
    text("/");
    queue(Op::Display, literal_value(args[2]));
    return;
  }
  if (c.name == "sh" && args.size() == 1) {
    const auto* interp = std::get_if<ExpressionArg>(&args[0].node);
    // This test is the precondition of write_shell, which takes anything but literal text to be an
    // interpolation and would throw on another kind.
    const bool fits = text_value(args[0]) != nullptr || (interp && interp->expr.kind() == ExprKind::Interp);
    if (fits) {
      pipe("`");
      write_shell(args[0]);
      text("`");
      return;
    }
  }
  // The positional bracket reads back only as a bracket, never as "[](…)".
  if (c.name == "[]" && args.size() == 1) {
    const Value* position = literal_value(args[0]);
    const auto* span = std::get_if<SpanArg>(&args[0].node);
    if ((position != nullptr && position->is(ValueTag::Integer)) || span != nullptr) {
      pipe("[");
      argument(args[0]);
      text("]");
      return;
    }
  }
  // Both names give the same "%(…)" text, so the reader cannot tell them apart afterwards.
  if (c.name == "rec" || c.name == "record") {
    pipe("%");
    keyed_list(args);
    return;
  }
  pipe("");
  command_call(c);
}

// Shell text and holes are queued in part order. A literal segment goes through ShellText instead
// of the InterpText used in strings, because it stands between backquotes.
void QueryWriter::write_shell(const CommandArg& arg) {
  if (const std::string* literal = text_value(arg)) {
    pending_.push_back(Task{Op::ShellText, nullptr, *literal, 0});
    return;
  }
  const auto& interp = std::get<ExprInterp>(std::get<ExpressionArg>(arg.node).expr.node);
  for (const InterpSegment& part : interp.parts) {
    if (!hole(part)) pending_.push_back(Task{Op::ShellText, nullptr, std::get<InterpLiteral>(part.node).text, 0});
  }
}

// Makes two passes: first the ordinary arguments, joined by "; ", then the segment options
// together, parted by blanks. The arguments 1, --x and 2 come out as "(1; 2; --x)", so options
// move to the end but keep their order among themselves.
void QueryWriter::write_command_call(const Call& c) {
  // Appended directly, which is right only because nothing has been queued yet in this call. A
  // call without arguments ends here, with no "()".
  out_ += c.name;
  if (c.args.empty()) return;
  queue(Op::OpenMark, nullptr);
  bool first = true;
  const SegmentOptionArg* first_option = nullptr;
  for (const CommandArg& arg : c.args) {
    if (const auto* option = std::get_if<SegmentOptionArg>(&arg.node)) {
      if (first_option == nullptr) first_option = option;
      continue;
    }
    if (!first) text("; ");
    first = false;
    // csv's delimiter reads back only in its shorthand, csv(";").
    if (const auto* named = std::get_if<OptionArg>(&arg.node);
        named != nullptr && c.name == "csv" && named->name == "delimiter" && named->value.is(ValueTag::Text)) {
      queue(Op::Literal, &named->value);
      continue;
    }
    argument(arg);
  }
  if (first_option != nullptr) {
    if (!first) text("; ");
    // Only the first option decides whether the opener is needed, because one opener covers the
    // whole segment.
    if (!opens_option_segment(*first_option)) text("-= ");
    bool first_in_segment = true;
    for (const CommandArg& arg : c.args) {
      const auto* option = std::get_if<SegmentOptionArg>(&arg.node);
      if (option == nullptr) continue;
      if (!first_in_segment) text(" ");
      first_in_segment = false;
      queue(Op::OptionText, option);
    }
  }
  queue(Op::BlankCheck, nullptr);
  text(")");
}

// An option without a value is just its name. Literal text goes bare when it passes
// bare_option_value; anything else goes through expr().
void QueryWriter::write_option(const SegmentOptionArg& option) {
  out_ += option.name;
  if (!option.value) return;
  out_ += '=';
  if (const auto* literal = std::get_if<ExprLiteral>(&option.value->node);
      literal != nullptr && literal->value.is(ValueTag::Text) && bare_option_value(literal->value.as_text())) {
    out_ += literal->value.as_text();
    return;
  }
  expr(&*option.value);
}

// The literal may be appended at once because it is all this call writes; the forms with several
// pieces are queued. A span without a lower bound gives "..5".
void QueryWriter::write_argument(const CommandArg& a) {
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, LiteralArg>) {
          write_literal(n.value);
        } else if constexpr (std::is_same_v<T, ExpressionArg>) {
          expr_or_bare(&n.expr);
        } else if constexpr (std::is_same_v<T, SpanArg>) {
          if (n.from) integer(*n.from);
          text("..");
          if (n.to) integer(*n.to);
        } else if constexpr (std::is_same_v<T, OptionArg>) {
          text(n.name);
          text(" = ");
          queue(Op::Literal, &n.value);
        } else if constexpr (std::is_same_v<T, SegmentOptionArg>) {
          queue(Op::OptionText, &n);
        } else {
          expr_or_bare(&n.left);
          text(" = ");
          expr_or_bare(&n.right);
        }
      },
      a.node);
}

// Arguments are read in pairs wherever a text literal has something after it: "a", 1, "b" gives
// "(a = 1; …)" with "b" written as a plain argument, because a last text has no value to name.
void QueryWriter::write_keyed_list(const std::vector<CommandArg>& args) {
  queue(Op::OpenMark, nullptr);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text("; ");
    if (const std::string* key = text_value(args[i]); key != nullptr && i + 1 < args.size()) {
      pending_.push_back(Task{Op::KeyedKey, nullptr, *key, 0});
      text(" = ");
      // Consumes the value together with its key. Without the increment the value would be written
      // again as the next entry, or taken for a key if it is text.
      argument(args[++i]);
    } else {
      argument(args[i]);
    }
  }
  queue(Op::BlankCheck, nullptr);
  text(")");
}

}  // namespace nilvo::unparse_detail
