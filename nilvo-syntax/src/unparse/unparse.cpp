/*
 * Offers each kind of tree part as a pair of functions, one appending to a caller's buffer and one
 * returning a fresh string. Most append functions go through write_with, which makes a QueryWriter
 * on the buffer, gives it one part as its starting work and then runs it until the text is
 * complete. The returning functions call their append partner through written, so both forms give
 * the same text. Regex literals, registers, parentheses and names are simple enough to be put
 * together here without a writer.
 */
#include "nilvo-syntax/src/unparse/unparse.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-syntax/src/unparse/writer.hpp"

namespace nilvo {

// ---------------------------------------------------------------- entries

namespace {

using unparse_detail::QueryWriter;

// The part is handed over first and run() comes after, because run() works through what the writer
// was given. The writer lives for one call only, so nothing carries over between calls except the
// text in out.
template <typename Queue>
void write_with(std::string& out, Queue&& queue) {
  QueryWriter writer(out);
  queue(writer);
  writer.run();
}

template <typename Append>
std::string written(Append&& append) {
  // The buffer starts empty, so the result holds just what the append function wrote.
  std::string out;
  append(out);
  return out;
}

}  // namespace

// Text already in out is kept and the expression is added after it. The writer gets a pointer to
// the caller's tree, which has to stay unchanged until this returns.
void append_expr(const Expr& expr, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.expr(&expr); });
}
std::string unparse_expr(const Expr& expr) {
  return written([&](std::string& out) { append_expr(expr, out); });
}

void append_expr_or_bare_pipeline(const Expr& expr, std::string& out) {
  // Differs from append_expr only in the entry point on the writer, which is where the bare form
  // is chosen.
  write_with(out, [&](QueryWriter& w) { w.expr_or_bare(&expr); });
}
std::string unparse_expr_or_bare_pipeline(const Expr& expr) {
  return written([&](std::string& out) { append_expr_or_bare_pipeline(expr, out); });
}

void append_condition(const Predicate& condition, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.condition(&condition); });
}
std::string unparse_condition(const Predicate& condition) {
  return written([&](std::string& out) { append_condition(condition, out); });
}

bool query_part_equal(const Anchor& a, const Anchor& b) {
  // The kinds must agree first, since they decide which of the fields below is compared.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case AnchorKind::Mark:
    case AnchorKind::MarksName:
      return a.name == b.name;
    case AnchorKind::MarkIndex:
      return a.index == b.index;
    case AnchorKind::NodeId:
      // Two missing expressions count as equal, one missing and one present as different. The test
      // also protects the dereferences on the next line.
      if (!a.expr || !b.expr) return !a.expr && !b.expr;
      // Both expressions are written out in full and compared as strings, so separately built
      // trees are equal when their query text is the same. The cost grows with the size of both.
      return unparse_expr(*a.expr) == unparse_expr(*b.expr);
    default:
      // The remaining kinds are equal by kind alone; a new kind that carries data of its own needs
      // a case above.
      return true;
  }
}

// Takes finished text rather than a tree. The text must not be a view into out, because the first
// append may move the buffer it points to.
void append_parenthesized(std::string_view text, std::string& out) {
  out += '(';
  // The check looks at the start of the inner text, not at what out already holds, and no blank is
  // ever added before the closing parenthesis.
  if (unparse_detail::needs_blank_after_paren(text)) out += ' ';
  out += text;
  out += ')';
}
std::string parenthesize(std::string_view text) {
  return written([&](std::string& out) { append_parenthesized(text, out); });
}

void append_regex_literal(std::string_view source, bool split_flags, std::string& out) {
  std::string_view pattern = source;
  std::string_view flags;
  // Traced on "(?im)ab": the first character that is no flag letter is ")" at index 4, so the
  // flags are "im", the pattern is "ab" and the result is "(/ab/im)".
  if (split_flags && source.starts_with("(?")) {
    const std::size_t end = source.find_first_not_of("imsx", 2);
    // Only a complete group of plain flags is taken off. "(?i:ab)" stops at ":", "(?i-s)ab" stops
    // at "-" and "(?)" holds no flag, so all three stay in the pattern unchanged.
    if (end != std::string_view::npos && end > 2 && source[end] == ')') {
      flags = source.substr(2, end - 2);
      pattern = source.substr(end + 1);
    }
  }
  out += "(/";
  for (char c : pattern) {
    if (c == '/') out += '\\';
    out += c;
  }
  out += '/';
  out += flags;
  out += ')';
}
std::string write_regex_literal(std::string_view source, bool split_flags) {
  return written([&](std::string& out) { append_regex_literal(source, split_flags, out); });
}

// recall_ref_text already gives the whole text of the reference, so no writer is needed.
void append_register(const RecallRef& ref, std::string& out) { out += recall_ref_text(ref); }
std::string write_register(const RecallRef& ref) {
  return written([&](std::string& out) { append_register(ref, out); });
}

void append_path(const Branch& path, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.path(path); });
}
std::string unparse_path(const Branch& path) {
  return written([&](std::string& out) { append_path(path, out); });
}

void append_root(const Anchor& anchor, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.root(anchor); });
}
std::string unparse_root(const Anchor& anchor) {
  return written([&](std::string& out) { append_root(anchor, out); });
}

void append_projection(const Projection& projection, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.projection(projection); });
}
std::string unparse_projection(const Projection& projection) {
  return written([&](std::string& out) { append_projection(projection, out); });
}

void append_path_element(const Step& element, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.element(element); });
}
std::string unparse_path_element(const Step& element) {
  return written([&](std::string& out) { append_path_element(element, out); });
}

// Handles a run of elements with a single writer, where append_path_element would set up a new one
// for each.
void append_path_elements(const std::vector<Step>& elements, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.elements(elements); });
}

void append_step(const PlainStep& step, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.step(step); });
}
std::string unparse_step(const PlainStep& step) {
  return written([&](std::string& out) { append_step(step, out); });
}

void append_group(const GroupStep& group, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.group(group); });
}
std::string unparse_group(const GroupStep& group) {
  return written([&](std::string& out) { append_group(group, out); });
}

void append_name_test(const NameTest& test, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.name_test(test); });
}
std::string unparse_name_test(const NameTest& test) {
  return written([&](std::string& out) { append_name_test(test, out); });
}

void append_name_alternatives(const std::vector<std::vector<LabelTest>>& labels, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.name_alternatives(labels); });
}
std::string unparse_name_alternatives(const std::vector<std::vector<LabelTest>>& labels) {
  return written([&](std::string& out) { append_name_alternatives(labels, out); });
}

void append_label_clause(const TraitFilter& traits, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.label_clause(traits); });
}
std::string unparse_label_clause(const TraitFilter& traits) {
  return written([&](std::string& out) { append_label_clause(traits, out); });
}

void append_predicate(const StepFilter& predicate, std::string& out) {
  // The lambda captures by reference, which holds here and in the functions like it because
  // write_with finishes the writer before it returns.
  write_with(out, [&](QueryWriter& w) { w.predicate(predicate); });
}
std::string unparse_predicate(const StepFilter& predicate) {
  return written([&](std::string& out) { append_predicate(predicate, out); });
}

void append_stage(const Push& stage, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.stage(stage); });
}
std::string unparse_stage(const Push& stage) {
  return written([&](std::string& out) { append_stage(stage, out); });
}

void append_command_call(const Call& call, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.command_call(call); });
}
std::string unparse_command_call(const Call& call) {
  return written([&](std::string& out) { append_command_call(call, out); });
}

void append_argument(const CommandArg& argument, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.argument(argument); });
}
std::string unparse_argument(const CommandArg& argument) {
  return written([&](std::string& out) { append_argument(argument, out); });
}

void append_keyed_list(const std::vector<CommandArg>& arguments, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.keyed_list(arguments); });
}
std::string unparse_keyed_list(const std::vector<CommandArg>& arguments) {
  return written([&](std::string& out) { append_keyed_list(arguments, out); });
}

void append_query(const Query& query, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.query(query); });
}
std::string unparse_query(const Query& query) {
  return written([&](std::string& out) { append_query(query, out); });
}

// followed_by_pipe is the caller's promise about text it will add later, which cannot be seen from
// here. If it is false and a pipe does follow, a last branch that needed parentheses is written
// without them.
void append_branches(const std::vector<Branch>& branches, bool followed_by_pipe, std::string& out) {
  write_with(out, [&](QueryWriter& w) { w.branches(branches, followed_by_pipe); });
}
std::string unparse_branches(const std::vector<Branch>& branches, bool followed_by_pipe) {
  return written([&](std::string& out) { append_branches(branches, followed_by_pipe, out); });
}

// ---------------------------------------------------------------- names
// The three quoting rules for names written into query text: a name is bare
// when the lexer reads it back as the same single word, else a text literal.

namespace {

bool is_letter_or_digit(char32_t c) noexcept { return is_query_letter(c) || is_query_digit(c); }

// Leaves out "*" because name_test_from_word turns an unquoted word with a star into a glob, while
// a quoted one stays a literal name.
bool is_bare_query_name(std::string_view name) {
  // Empty names count as not bare and so come out as a text literal instead of vanishing from the
  // query.
  if (name.empty() || name.front() == '.') return false;
  for (char32_t c : to_code_points(name)) {
    if (!(is_letter_or_digit(c) || c == U'+' || c == U'-' || c == U'.' || c == U'_')) return false;
  }
  return true;
}

bool is_bare_push_name(std::string_view name) {
  if (name.empty()) return false;
  const std::u32string cs = to_code_points(name);
  // front() needs at least one code point, which is why the empty name is turned away above. Only
  // this rule asks for a letter at the start: "2x" is quoted as a push name but bare as a query
  // name.
  if (!is_query_letter(cs.front())) return false;
  for (char32_t c : cs) {
    if (!(is_letter_or_digit(c) || c == U'-' || c == U'_')) return false;
  }
  return true;
}

bool is_bare_label_word(std::string_view word) {
  if (word.empty()) return false;
  for (char32_t c : to_code_points(word)) {
    // The set of a query name plus "*", with no rule about the first character, so ".a" and "a*"
    // both stand bare in a label clause.
    if (!(is_letter_or_digit(c) || c == U'*' || c == U'+' || c == U'-' || c == U'.' || c == U'_')) return false;
  }
  return true;
}

// The single place where the choice between bare text and literal is carried out; the three rules
// above only decide it.
void append_bare_or_quoted(bool bare, std::string_view text, std::string& out) {
  if (bare) {
    out += text;
  } else {
    out += text_literal(text);
  }
}

}  // namespace

void append_query_name(std::string_view name, std::string& out) {
  append_bare_or_quoted(is_bare_query_name(name), name, out);
}

std::string quote_query_name(std::string_view name) {
  std::string out;
  append_query_name(name, out);
  return out;
}

void append_push_name(std::string_view name, std::string& out) {
  append_bare_or_quoted(is_bare_push_name(name), name, out);
}

std::string quote_push_name(std::string_view name) {
  std::string out;
  append_push_name(name, out);
  return out;
}

// A "!" is not in the bare set, so a negated word has to be passed without it and the sign written
// by the caller; otherwise the sign would end up inside a quoted literal.
void append_label_word(std::string_view word, std::string& out) {
  append_bare_or_quoted(is_bare_label_word(word), word, out);
}

std::string quote_label_word(std::string_view word) {
  std::string out;
  append_label_word(word, out);
  return out;
}

}  // namespace nilvo
