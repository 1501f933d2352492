// The inline parser: text runs, endo-simmeres, monosims, deixeis, anchors,
// milestones and the core inline forms, over one text of a document.

#include "gemsu/src/parser/lexical.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

using lexical::sigils;

// Works on a copy of the cursor, so a fault can be located at an earlier or later byte while the
// caller's own position stays where it was.
std::unexpected<GemsuError> fault_at(const InlineCursor& cursor, std::size_t at, GemsuErrorKind kind) {
  InlineCursor where = cursor;
  where.position = at;
  return std::unexpected(GemsuError(std::move(kind), inline_position(where)));
}

std::unexpected<GemsuError> fault(const InlineCursor& cursor, GemsuErrorKind kind) {
  return fault_at(cursor, cursor.position, std::move(kind));
}

bool spells(const InlineCursor& cursor, std::string_view what) {
  return cursor.text.substr(cursor.position).starts_with(what);
}

// Parses one level of inline content. Nested spans go through `parse_inlines_guarded`, which makes
// a fresh parser over the same cursor: the position is shared by all levels, while the finished
// nodes and the pending text belong to one level.
class InlineParser {
 public:
  InlineParser(InlineCursor& cursor, const Dialektos& dialektos) : c_(cursor), d_(dialektos) {}

  // Collects nodes until `closing` or the end of the text. Both endings count as success, and the
  // closing text is left unread, so a caller that needs it must test for it with `spells` and step
  // over it.
  Result<InlineList> run(std::optional<std::string_view> closing) {
    const std::string_view text = c_.text;
    const char sigil = c_.sigil();
    const char escape = c_.escape();
    while (c_.position < text.size()) {
      // Tested before the escape and sigil rules: a closing text such as ".@@" contains sigils
      // that would otherwise be read as a new form.
      if (closing && spells(c_, *closing)) break;
      const char ch = text[c_.position];
      const char next = c_.position + 1 < text.size() ? text[c_.position + 1] : '\0';
      // With "@" as the sigil, `\@` gives "@" and `\|` gives "|". Before any other character the
      // escape stays as text and that character is read by the usual rules, so `\\@` gives `\@`.
      if (ch == escape) {
        if (next == sigil || next == '|') {
          run_ += next;
          c_.position += 2;
        } else {
          run_ += ch;
          ++c_.position;
        }
        continue;
      }
      // A "|" directly before a sigil separates the text from the form and is dropped; elsewhere
      // in running text it is an ordinary character. `ab|@(x)` gives the text "ab" and an anchor
      // "x".
      if (ch == '|' && next == sigil) {
        ++c_.position;
        continue;
      }
      if (ch != sigil) {
        run_ += ch;
        ++c_.position;
        continue;
      }
      // The whole run is measured before choosing a form, so "@@@" is never taken as "@" followed
      // by "@@".
      const std::size_t n = lexical::sigil_run(text, c_.position, sigil);
      if (n > 4) return fault(c_, GemsuErrorKind::sigil_run_too_long(n));
      if (n == 4) return fault(c_, GemsuErrorKind::other("enmedia is only valid in para-context"));
      // A step that succeeds has moved the position past at least the sigils, which is what keeps
      // this loop advancing.
      Result<void> step = n == 1 ? one_sigil() : n == 2 ? two_sigils() : three_sigils();
      if (!step) return std::unexpected(std::move(step.error()));
    }
    flush();
    return std::move(out_);
  }

 private:
  // Turns the pending characters into a Text node. A form that adds a node must flush first, or
  // the text before it would land after it. An empty run adds nothing, so two adjacent forms have
  // no empty Text between them.
  void flush() {
    if (run_.empty()) return;
    out_.push_back(GemsuInline{GemsuInline::Text{std::move(run_)}});
    run_.clear();
  }

  // Succeeds with an empty episim when no suffix stands at the cursor, so callers need not look
  // ahead.
  Result<Episim> suffix() { return parse_onym_suffix(c_); }

  // Reads the forms opened by a single sigil. "(" is tested before the dialektos is asked, so a
  // symbol beginning with "(" cannot take over anchors and milestones.
  Result<void> one_sigil() {
    const std::string_view text = c_.text;
    const char sigil = c_.sigil();
    const std::size_t at_sigil = c_.position;
    if (at_sigil + 1 < text.size() && text[at_sigil + 1] == '(') {
      flush();
      c_.position += 2;
      if (c_.position < text.size() && text[c_.position] == '"') {
        ++c_.position;
        // Ends at the two characters `")` together, so a quote or a parenthesis alone may stand
        // inside the body.
        const auto body = read_until_text(c_, "\")");
        if (!body) return fault(c_, GemsuErrorKind::other("unterminated milestone"));
        // The first colon separates: "a:b:c" has the scheme "a" and the value "b:c".
        const std::size_t colon = body->find(':');
        if (colon == std::string_view::npos)
          return fault(c_, GemsuErrorKind::other("milestone " + quoted(*body) + " has no scheme separator `:`"));
        const std::string_view scheme = body->substr(0, colon);
        const std::string_view value = body->substr(colon + 1);
        if (!is_valid_identifier(scheme))
          return fault(c_, GemsuErrorKind::other("invalid milestone scheme " + quoted(scheme)));
        if (!is_valid_name_alternatives(value))
          return fault(c_, GemsuErrorKind::other("invalid milestone value " + quoted(value)));
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        // The shared suffix reader accepts an onym, so it is refused here to keep a milestone's
        // episim to genoses. A "|" ends the suffix early: in `@("a:b")|(c)` the "(c)" is plain
        // text.
        if (episim->onym) return fault(c_, GemsuErrorKind::other("a milestone cannot carry an onym suffix"));
        out_.push_back(GemsuInline{GemsuInline::Milestone{std::string(scheme), std::string(value), std::move(*episim)}});
        return {};
      }
      // An anchor reads no suffix: in `@(a).b` the ".b" is ordinary text.
      const auto onym = read_until_text(c_, ")");
      if (!onym) return fault(c_, GemsuErrorKind::other("unterminated onym anchor"));
      if (!is_valid_sim_name(*onym)) return fault(c_, GemsuErrorKind::invalid_onym(std::string(*onym)));
      out_.push_back(GemsuInline{GemsuInline::Anchor{std::string(*onym)}});
      return {};
    }
    auto addressed = lexical::address_sim(d_, text.substr(at_sigil + 1), sigil);
    // Located at the sigil, since the position has not moved yet.
    if (!addressed) return fault_at(c_, at_sigil, std::move(addressed.error().kind));
    const Sim& sim = *addressed->sim;
    flush();
    // `consumed` counts from after the sigil, hence the extra one: a one-byte symbol whose sigil
    // is at 5 leaves the position at 7.
    c_.position = at_sigil + 1 + addressed->consumed;
    switch (sim.form.kind) {
      // Inside a line a para sim can only be pointed at, as symbol and "(target)". The parenthesis
      // must follow at once; without it the text is trying to open a block here, which is refused.
      case SimFormKind::Para: {
        if (!spells(c_, "(")) return fault(c_, GemsuErrorKind::endo_mimics_para());
        ++c_.position;
        const auto target = read_until_text(c_, ")");
        if (!target) return fault(c_, GemsuErrorKind::other("unterminated deixis reference"));
        if (!is_valid_sim_name(*target)) return fault(c_, GemsuErrorKind::invalid_onym(std::string(*target)));
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        out_.push_back(GemsuInline{GemsuInline::Deixis{sim.symbol, std::string(*target), std::move(*episim)}});
        return {};
      }
      case SimFormKind::Mono: {
        if (!spells(c_, "("))
          return fault(c_, GemsuErrorKind::other("monosim `" + std::string(1, sigil) + sim.symbol + "` requires `(param)`"));
        ++c_.position;
        const std::size_t start = c_.position;
        // Not `read_until_text`, which would stop at the first ")": a parameter may hold balanced
        // parentheses and escaped spaces.
        auto parameter = lexical::monosim_parameter(text.substr(start), c_.escape());
        // The fault's offset counts from the start of the parameter, so `start` turns it into an
        // offset in the cursor's text.
        if (!parameter) return fault_at(c_, start + parameter.error().at, std::move(parameter.error().kind));
        c_.position = start + parameter->consumed;
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        out_.push_back(GemsuInline{GemsuInline::Monosim{sim.symbol, std::move(parameter->value), std::move(*episim)}});
        return {};
      }
      case SimFormKind::Endo: {
        const std::string closing = lexical::closing_text(sim, addressed->braced_name, sigil);
        // The inner parser looks for this closing text and no outer one, so spans must close in
        // the reverse order of their opening.
        auto content = parse_inlines_guarded(c_, d_, closing);
        if (!content) return std::unexpected(std::move(content.error()));
        // The inner parse also returns at the end of the text, so a span left open is found here
        // and reported at that end.
        if (!spells(c_, closing)) return fault(c_, GemsuErrorKind::unmatched_sim(std::string(1, sigil) + sim.symbol));
        c_.position += closing.size();
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        out_.push_back(GemsuInline{
            GemsuInline::Simmere{sim.symbol, std::move(*content), sim.matches_brackets, std::move(*episim)}});
        return {};
      }
    }
    return {};
  }

  // Expects the position just after "(". The colons are part of the body: ":ref:" has five bytes,
  // and the three from index 1 are the name.
  Result<void> axioma_reference(bool enlexis) {
    const auto body = read_until_text(c_, ")");
    if (!body) return fault(c_, GemsuErrorKind::other("unterminated axioma reference"));
    // The length test comes first because a lone ":" would pass as both front and back, and the
    // size less two below would wrap round.
    if (body->size() < 2 || body->front() != ':' || body->back() != ':')
      return fault(c_, GemsuErrorKind::other("expected `(:ref:)` axioma reference, found `(" + std::string(*body) + ")`"));
    out_.push_back(GemsuInline{GemsuInline::AxiomaRef{std::string(body->substr(1, body->size() - 2)), enlexis}});
    return {};
  }

  // Chooses the form by the one byte after the two sigils. Forms that add a node flush the pending
  // text; the line comment does not, so the text on both sides of it becomes one Text node.
  Result<void> two_sigils() {
    const std::string_view text = c_.text;
    const char sigil = c_.sigil();
    const std::size_t after = c_.position + 2;
    if (after >= text.size()) return fault(c_, GemsuErrorKind::undefined_sim(sigils(sigil, 2)));
    const char next = text[after];
    switch (next) {
      case '"': {
        flush();
        c_.position = after + 1;
        // The body is taken as it stands: escapes and sigils inside it mean nothing until the
        // quote and two sigils that close it.
        const auto body = read_until_text(c_, "\"" + sigils(sigil, 2));
        if (!body) return fault(c_, GemsuErrorKind::unmatched_sim(sigils(sigil, 2) + "\""));
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        out_.push_back(GemsuInline{GemsuInline::Verbatim{std::string(*body), std::move(*episim)}});
        return {};
      }
      case '(':
        flush();
        c_.position = after + 1;
        return axioma_reference(false);
      case '+':
        flush();
        c_.position = after + 1;
        if (!spells(c_, "(")) return fault(c_, GemsuErrorKind::other("malformed axioma-enlexis reference"));
        ++c_.position;
        return axioma_reference(true);
      case '.': {
        flush();
        c_.position = after + 1;
        // The closing text mirrors the opener, "@@." against ".@@", and the inner parser must be
        // given it to know where to stop.
        const std::string closing = "." + sigils(sigil, 2);
        auto content = parse_inlines_guarded(c_, d_, closing);
        if (!content) return std::unexpected(std::move(content.error()));
        if (!spells(c_, closing)) return fault(c_, GemsuErrorKind::unmatched_sim(sigils(sigil, 2) + "."));
        c_.position += closing.size();
        auto episim = suffix();
        if (!episim) return std::unexpected(std::move(episim.error()));
        out_.push_back(GemsuInline{GemsuInline::Diaphane{std::move(*content), std::move(*episim)}});
        return {};
      }
      case ':': {
        flush();
        c_.position = after + 1;
        const std::string closing = ":" + sigils(sigil, 2);
        auto content = parse_inlines_guarded(c_, d_, closing);
        if (!content) return std::unexpected(std::move(content.error()));
        if (!spells(c_, closing)) return fault(c_, GemsuErrorKind::unmatched_sim(sigils(sigil, 2) + ":"));
        c_.position += closing.size();
        // An endo-axioma needs its onym, and its node has no episim, so the parenthesis is read
        // here instead of through `suffix`.
        if (!spells(c_, "("))
          return fault(c_, GemsuErrorKind::other("endo-axioma requires `(onym)` after its episim"));
        ++c_.position;
        const auto onym = read_until_text(c_, ")");
        if (!onym) return fault(c_, GemsuErrorKind::other("unterminated axioma onym"));
        if (!is_valid_sim_name(*onym)) return fault(c_, GemsuErrorKind::invalid_onym(std::string(*onym)));
        out_.push_back(GemsuInline{GemsuInline::Axioma{std::string(*onym), std::move(*content)}});
        return {};
      }
      case '/': {
        // A line comment: to the line end, then the next line's indentation.
        std::size_t at = text.find('\n', after);
        if (at == std::string_view::npos) at = text.size();
        // Line breaks are white space too, so blank lines after the comment are skipped with the
        // indentation. "ab @@/ note", a line break and "  cd" give "ab cd"; the one space left is
        // that before the comment.
        while (at < text.size()) {
          std::size_t length = 0;
          const char32_t cp = decode_utf8_at(text, at, length);
          if (cp == malformed_utf8 || !is_white_space(cp)) break;
          at += length;
        }
        c_.position = at;
        return {};
      }
      default: {
        std::size_t length = 0;
        // Decoded for its length alone, so that the error shows the whole character and not its
        // first byte.
        decode_utf8_at(text, after, length);
        return fault(c_, GemsuErrorKind::undefined_sim(sigils(sigil, 2) + std::string(text.substr(after, length))));
      }
    }
  }

  // Of the three-sigil forms a comment alone may stand among inlines; the others belong to blocks
  // and get a fault.
  Result<void> three_sigils() {
    const std::string_view text = c_.text;
    const char sigil = c_.sigil();
    const std::size_t after = c_.position + 3;
    const char next = after < text.size() ? text[after] : '\0';
    if (next == '/') {
      // Stepping past the "/" keeps it from serving as the closer's first character: "@@@/@@@" is
      // still open. Comments do not nest, the first closer ends them.
      c_.position = after + 1;
      if (!read_until_text(c_, "/" + sigils(sigil, 3)))
        return fault(c_, GemsuErrorKind::unmatched_sim(sigils(sigil, 3) + "/"));
      return {};
    }
    if (next == '(' || next == '+') return fault(c_, GemsuErrorKind::anaphor_in_endo());
    return fault(c_, GemsuErrorKind::other("trigraph block form in endo-context"));
  }

  InlineCursor& c_;
  const Dialektos& d_;
  InlineList out_;
  // Characters read since the last flush, with escapes already resolved.
  std::string run_;
};

}  // namespace

Position inline_position(const InlineCursor& cursor) {
  const std::string_view before = cursor.text.substr(0, std::min(cursor.position, cursor.text.size()));
  std::size_t breaks = 0;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == '\n') {
      ++breaks;
      line_start = i + 1;
    }
  }
  const std::size_t offset = breaks < cursor.column_offsets.size() ? cursor.column_offsets[breaks] : 0;
  return Position{cursor.file, cursor.first_line + 1 + breaks,
                  1 + code_point_count(before.substr(line_start)) + offset};
}

// Knows no escapes and no nesting. The answer is a view into the cursor's text, to be copied if it
// must outlive that text.
std::optional<std::string_view> read_until_text(InlineCursor& cursor, std::string_view closing) {
  const std::size_t found = cursor.text.find(closing, cursor.position);
  if (found == std::string_view::npos) {
    // Moved to the end, so a caller's fault at the cursor points to where the text ran out.
    cursor.position = cursor.text.size();
    return std::nullopt;
  }
  const std::string_view before = cursor.text.substr(cursor.position, found - cursor.position);
  cursor.position = found + closing.size();
  return before;
}

// Advances the cursor on success only; on failure the suffix's own offset is added to the position
// to locate the fault.
Result<Episim> parse_onym_suffix(InlineCursor& cursor) {
  auto suffix = lexical::episim_suffix(cursor.text.substr(cursor.position));
  if (!suffix) return fault_at(cursor, cursor.position + suffix.error().at, std::move(suffix.error().kind));
  cursor.position += suffix->consumed;
  return std::move(suffix->episim);
}

// Does not count depth itself: nested content must come through `parse_inlines_guarded`, or the
// bound on nesting is lost.
Result<InlineList> parse_inlines(InlineCursor& cursor, const Dialektos& dialektos,
                                 std::optional<std::string_view> closing) {
  return InlineParser(cursor, dialektos).run(closing);
}

Result<InlineList> parse_inlines_guarded(InlineCursor& cursor, const Dialektos& dialektos,
                                         std::optional<std::string_view> closing) {
  // Tested before the recursion, so depth 256 is still allowed and 257 is refused.
  if (cursor.depth + 1 > max_nesting)
    return fault(cursor, GemsuErrorKind::other("nesting exceeds " + std::to_string(max_nesting) + " levels"));
  ++cursor.depth;
  auto inlines = parse_inlines(cursor, dialektos, closing);
  // Undone whether the parse succeeded or not, so sibling spans do not add up.
  --cursor.depth;
  return inlines;
}

Result<InlineList> parse_inline_text(const BlockParserState& state, const Dialektos& dialektos,
                                     std::string_view text, std::size_t first_line,
                                     std::vector<std::size_t> column_offsets) {
  InlineCursor cursor;
  cursor.text = text;
  cursor.file = state.file;
  cursor.column_offsets = std::move(column_offsets);
  cursor.first_line = first_line;
  // Starts from the block parser's depth, so blocks and spans draw on one bound; the text itself
  // takes one level.
  cursor.depth = state.depth;
  cursor.sigil_flag = state.sigil_flag;
  cursor.state = &state;
  auto inlines = parse_inlines_guarded(cursor, dialektos, std::nullopt);
  if (inlines && cursor.position < text.size()) return fault(cursor, GemsuErrorKind::other("unexpected trailing content"));
  return inlines;
}

}  // namespace nilvo::gemsu
