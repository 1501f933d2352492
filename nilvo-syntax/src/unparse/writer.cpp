/*
 * Turns a parsed query tree back into query text with a loop over queued tasks. The public methods
 * write nothing themselves: they append tasks to pending_, and text reaches out_ once run moves
 * them to stack_ and passes them one at a time to handle. There a task either appends text or
 * calls a write_ method for its node, and whatever that queues runs before older tasks. Some tasks
 * work in pairs through marks_, a stack of offsets into out_: the first records a position and the
 * second corrects the text written since, so pairs must nest.
 */
#include "nilvo-syntax/src/unparse/writer.hpp"

#include "nilvo-syntax/src/unparse/unparse.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <charconv>

namespace nilvo::unparse_detail {

namespace {

// 24 bytes hold any 64-bit value, since the longest, -9223372036854775808, takes 20 characters;
// the error code therefore goes unchecked. No terminator is written, so r.ptr marks where the
// digits end.
template <typename N>
void append_number(N n, std::string& out) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

}  // namespace

// The first two characters decide. ":" and ":x" need the blank, "::x" and ";;" do not because the
// character is doubled, and ":;" does because the two differ.
bool needs_blank_after_paren(std::string_view text) noexcept {
  if (text.empty()) return false;
  if (text[0] != ':' && text[0] != ';') return false;
  return text.size() == 1 || text[1] != text[0];
}

void QueryWriter::text(std::string_view s) { pending_.push_back(Task{Op::Text, nullptr, s, 0}); }
// A negative number travels through the unsigned field and is cast back in handle: -1 is stored as
// 18446744073709551615 and comes out as -1.
void QueryWriter::integer(std::int64_t n) {
  pending_.push_back(Task{Op::Integer, nullptr, {}, static_cast<std::uint64_t>(n)});
}
void QueryWriter::unsigned_integer(std::uint64_t n) { pending_.push_back(Task{Op::Unsigned, nullptr, {}, n}); }
void QueryWriter::quoted(std::string_view s) { pending_.push_back(Task{Op::Quoted, nullptr, s, 0}); }
void QueryWriter::query_name(std::string_view s) { pending_.push_back(Task{Op::QueryName, nullptr, s, 0}); }
void QueryWriter::push_name(std::string_view s) { pending_.push_back(Task{Op::PushName, nullptr, s, 0}); }
void QueryWriter::label_word(std::string_view s) { pending_.push_back(Task{Op::LabelWord, nullptr, s, 0}); }
void QueryWriter::regex(std::string_view source, bool split_flags) {
  pending_.push_back(Task{split_flags ? Op::RegexSplit : Op::Regex, nullptr, source, 0});
}
void QueryWriter::recall(const RecallRef& ref) { queue(Op::Recall, &ref); }

// A null node queues nothing, so an optional child may be passed unchecked; parenthesized then
// yields "()".
void QueryWriter::expr(const Expr* e) {
  if (e) queue(Op::Expr, e);
}
void QueryWriter::expr_or_bare(const Expr* e) {
  if (e) queue(Op::ExprOrBare, e);
}
void QueryWriter::condition(const Predicate* p) {
  if (p) queue(Op::Condition, p);
}

// The mark and the check enclose the content because its text is unknown until its own tasks have
// run. The closing parenthesis is queued after the check, so empty content still looks empty
// there. Content ":x" ends up as "( :x)", "::x" as "(::x)".
void QueryWriter::parenthesized(const Expr* e) {
  queue(Op::OpenMark, nullptr);
  expr(e);
  queue(Op::BlankCheck, nullptr);
  text(")");
}

void QueryWriter::parenthesized(const Predicate* p) {
  queue(Op::OpenMark, nullptr);
  condition(p);
  queue(Op::BlankCheck, nullptr);
  text(")");
}

void QueryWriter::path(const Branch& b) { queue(Op::Path, &b); }
void QueryWriter::root(const Anchor& a) { queue(Op::Root, &a); }
void QueryWriter::projection(const Projection& p) { queue(Op::Projection, &p); }
void QueryWriter::element(const Step& s) { queue(Op::Element, &s); }
void QueryWriter::elements(const std::vector<Step>& steps) {
  for (const Step& s : steps) element(s);
}
void QueryWriter::step(const PlainStep& s) { queue(Op::Step, &s); }
void QueryWriter::group(const GroupStep& g) { queue(Op::Group, &g); }
void QueryWriter::name_test(const NameTest& t) { queue(Op::NameTest, &t); }
void QueryWriter::name_alternatives(const std::vector<std::vector<LabelTest>>& labels) {
  queue(Op::NameAlternatives, &labels);
}
void QueryWriter::label_clause(const TraitFilter& traits) { queue(Op::LabelClause, &traits); }
void QueryWriter::predicate(const StepFilter& f) { queue(Op::Predicate, &f); }

void QueryWriter::stage(const Push& s) { queue(Op::Stage, &s); }
// The range is half-open and clipped to the list: with three stages, from 1 and to 9 queues the
// stages at indexes 1 and 2.
void QueryWriter::stages_after_blank(const std::vector<Push>& list, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < list.size(); ++i) {
    text(" ");
    stage(list[i]);
  }
}
void QueryWriter::query(const Query& q) { queue(Op::Query, &q); }
void QueryWriter::branches(const std::vector<Branch>& list, bool followed_by_pipe) {
  pending_.push_back(Task{Op::Branches, &list, {}, followed_by_pipe ? 1u : 0u});
}
void QueryWriter::command_call(const Call& c) { queue(Op::CommandCall, &c); }
void QueryWriter::argument(const CommandArg& a) { queue(Op::Argument, &a); }
void QueryWriter::keyed_list(const std::vector<CommandArg>& args) { queue(Op::KeyedList, &args); }

// Pushing in reverse puts the task queued first on top: for a, b, c the stack receives c, b, a and
// pops a first.
void QueryWriter::flush() {
  for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) stack_.push_back(*it);
  pending_.clear();
}

void QueryWriter::run() {
  flush();
  while (!stack_.empty()) {
    // Copied because pop_back destroys the entry and the flush after handle may reallocate the
    // stack.
    const Task t = stack_.back();
    stack_.pop_back();
    handle(t);
    flush();
  }
}

// A task's node has no static type, so each case must cast to the type its op was queued with; a
// new op needs both ends to agree.
void QueryWriter::handle(const Task& t) {
  switch (t.op) {
    case Op::Text:
      out_ += t.text;
      break;
    case Op::Integer:
      append_number(static_cast<std::int64_t>(t.number), out_);
      break;
    case Op::Unsigned:
      append_number(t.number, out_);
      break;
    case Op::Quoted:
      out_ += text_literal(t.text);
      break;
    case Op::QueryName:
      append_query_name(t.text, out_);
      break;
    case Op::PushName:
      append_push_name(t.text, out_);
      break;
    case Op::LabelWord:
      append_label_word(t.text, out_);
      break;
    case Op::Regex:
      append_regex_literal(t.text, false, out_);
      break;
    case Op::RegexSplit:
      append_regex_literal(t.text, true, out_);
      break;
    case Op::Recall:
      append_register(*static_cast<const RecallRef*>(t.node), out_);
      break;
    case Op::PeerRecall: {
      std::string reg = write_register(*static_cast<const RecallRef*>(t.node));
      // Leading dollar signs are dropped, so "$$x" would give "x". For a register of nothing but
      // dollars the start becomes the size, which appends nothing; npos itself would make append
      // throw.
      const std::size_t dollars = reg.find_first_not_of('$');
      out_.append(reg, dollars == std::string::npos ? reg.size() : dollars);
      break;
    }
    case Op::InterpText:
      // Every "$" is escaped here, not only before "{".
      for (char c : *static_cast<const std::string*>(t.node)) {
        if (c == '"' || c == '$' || c == '\\') out_ += '\\';
        out_ += c;
      }
      break;
    case Op::Expr:
      write_expr(*static_cast<const Expr*>(t.node));
      break;
    case Op::ExprOrBare:
      write_expr_or_bare(*static_cast<const Expr*>(t.node));
      break;
    case Op::Condition:
      write_condition(*static_cast<const Predicate*>(t.node));
      break;
    case Op::Path:
      write_path(*static_cast<const Branch*>(t.node));
      break;
    case Op::Root:
      write_root(*static_cast<const Anchor*>(t.node));
      break;
    case Op::Projection:
      write_projection(*static_cast<const Projection*>(t.node));
      break;
    case Op::Element:
      write_element(*static_cast<const Step*>(t.node));
      break;
    case Op::Step:
      write_step(*static_cast<const PlainStep*>(t.node));
      break;
    case Op::Group:
      write_group(*static_cast<const GroupStep*>(t.node));
      break;
    case Op::NameTest:
      write_name_test(*static_cast<const NameTest*>(t.node));
      break;
    case Op::NameAlternatives:
      write_name_alternatives(*static_cast<const std::vector<std::vector<LabelTest>>*>(t.node));
      break;
    case Op::LabelClause:
      write_label_clause(*static_cast<const TraitFilter*>(t.node));
      break;
    case Op::Predicate:
      write_predicate(*static_cast<const StepFilter*>(t.node));
      break;
    case Op::Stage:
      write_stage(*static_cast<const Push*>(t.node), t.number != 0);
      break;
    case Op::Query:
      write_query(*static_cast<const Query*>(t.node));
      break;
    case Op::OpenMark:
      marks_.push_back(out_.size());
      out_ += '(';
      break;
    case Op::BlankCheck: {
      // The mark is the offset of "(", so the content starts one further on. Offsets survive a
      // reallocation of out_, which pointers would not. Marks of enclosing pairs lie before the
      // insertion and stay valid.
      const std::size_t at = marks_.back() + 1;
      marks_.pop_back();
      if (needs_blank_after_paren(std::string_view(out_).substr(at))) out_.insert(at, 1, ' ');
      break;
    }
    case Op::BareStart:
      marks_.push_back(out_.size());
      break;
    case Op::BareEnd: {
      const std::size_t at = marks_.back();
      marks_.pop_back();
      // Pipes are removed only at the very start, however many follow each other: "| | f | g"
      // becomes "f | g". At the end of out_ compare finds no match, which ends the loop.
      std::size_t cut = at;
      while (out_.compare(cut, 2, "| ") == 0) cut += 2;
      out_.erase(at, cut - at);
      break;
    }
    case Op::Literal:
      write_literal(*static_cast<const Value*>(t.node));
      break;
    case Op::LiteralText:
      append_query_literal(*static_cast<const Value*>(t.node), out_);
      break;
    case Op::HashItem:
      append_query_name(display_text(*static_cast<const Value*>(t.node)), out_);
      break;
    case Op::SubstPart:
      for (char c : display_text(*static_cast<const Value*>(t.node))) {
        if (c == '/') out_ += '\\';
        out_ += c;
      }
      break;
    case Op::Display:
      display_value(*static_cast<const Value*>(t.node), out_);
      break;
    case Op::ShellText:
      for (char c : t.text) {
        if (c == '$' || c == '\\' || c == '`') out_ += '\\';
        out_ += c;
      }
      break;
    case Op::CommandCall:
      write_command_call(*static_cast<const Call*>(t.node));
      break;
    case Op::Argument:
      write_argument(*static_cast<const CommandArg*>(t.node));
      break;
    case Op::KeyedList:
      write_keyed_list(*static_cast<const std::vector<CommandArg>*>(t.node));
      break;
    case Op::KeyedKey:
      append_keyed_key(t.text, out_);
      break;
    case Op::OptionText:
      write_option(*static_cast<const SegmentOptionArg*>(t.node));
      break;
    case Op::Branches:
      write_branches(*static_cast<const std::vector<Branch>*>(t.node), t.number != 0);
      break;
    case Op::Branch:
      write_branch(*static_cast<const Branch*>(t.node), t.number != 0);
      break;
    case Op::TargetOpen:
      // The parenthesis is written before it is known whether the target keeps it; TargetClose
      // passes the rule to close_target once the target's text is complete.
      marks_.push_back(out_.size());
      out_ += '(';
      break;
    case Op::TargetClose:
      close_target(t.number);
      break;
    case Op::TrimStart:
      marks_.push_back(out_.size());
      break;
    case Op::TrimEnd: {
      const std::size_t at = marks_.back();
      marks_.pop_back();
      // The mark bounds the trimming, so blanks written before the path survive even when the path
      // itself produced nothing but blanks.
      std::size_t end = out_.size();
      while (end > at && (out_[end - 1] == ' ' || out_[end - 1] == '\t' || out_[end - 1] == '\n')) --end;
      out_.resize(end);
      break;
    }
  }
}

}  // namespace nilvo::unparse_detail
