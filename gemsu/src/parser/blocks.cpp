// The block parser: paragraphs, para-simmeres and verse, the core block forms
// (diaphane, verbatim, englossis, axioma, transclusions, enmedia, comments),
// and the simmere register.

#include "gemsu/src/parser/lexical.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

using lexical::sigils;

// Lines are counted from one here, while `line_index` counts from zero, so callers add one for the
// current line. A caller that has already stepped past an opener can pass `line_index` as it is,
// which then names the opener's line. The floor of 1 covers a fault raised at index 0.
std::unexpected<GemsuError> fault_at_line(const BlockParserState& state, std::size_t line, GemsuErrorKind kind,
                                     std::size_t column = 1) {
  return std::unexpected(GemsuError(std::move(kind), Position{state.file, std::max<std::size_t>(line, 1), column}));
}

// Counts the depth for as long as one `parse_blocks` call runs.
class DepthGuard {
 public:
  // Counting in the constructor and destructor keeps the depth right on each early error return
  // too.
  explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::size_t& depth_;
};

// True for an empty text as well, so callers rule that case out first: `is_deixis_form` asks for
// at least one character between the parentheses, and `parse_sim_block` treats `()` before it
// comes here.
bool all_ascii_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The mirror of the comment opener, which is three sigils and then `/`. Were the sigil `@`, the
// closer would be `/@@@`.
std::string comment_closer(const BlockParserState& state) { return "/" + sigils(state.sigil(), 3); }

// The first line at or after `from` that holds the comment closer, from an
// index built once per document, so each comment test is one look-up.
std::optional<std::size_t> next_comment_closer(BlockParserState& state, std::size_t from) {
  // The largest index stands for "no closer from here on"; no line can have it.
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t>& next = state.next_comment_closer;
  // The size doubles as the built mark: a finished index has one slot more than there are lines,
  // so a vector that was never filled cannot match, even for a document of no lines.
  if (next.size() != state.lines.size() + 1) {
    const std::string closer = comment_closer(state);
    next.assign(state.lines.size() + 1, none);
    // Filled from the end, so each slot either names its own line or copies the answer of the slot
    // after it; the extra last slot ends the chain. With five lines and closers on indices 1 and
    // 3, the slots become 1, 1, 3, 3, none, none.
    for (std::size_t i = state.lines.size(); i-- > 0;)
      next[i] = state.lines[i].find(closer) != std::string::npos ? i : next[i + 1];
  }
  if (from >= state.lines.size() || next[from] == none) return std::nullopt;
  return next[from];
}

// A recursive reader over the shared state. `line_index` is the one cursor: a reader that succeeds
// leaves it on the first line it did not use, and one that hands its line back as paragraph text
// must not have moved it. Nested content gets a new `BlockParser` on the same state, perhaps with
// another dialektos.
class BlockParser {
 public:
  BlockParser(BlockParserState& state, const Dialektos& dialektos) : s_(state), d_(dialektos) {}

  // Reads blocks until a line starts with `closing`, or to the end of the lines when there is
  // none. The closing line is left unread, because its episim, hypograph or onym belongs to the
  // caller, which must read it next.
  Result<BlockList> run(std::optional<std::string_view> closing) {
    DepthGuard guard(s_.depth);
    // The guard has already counted this call, so exactly `max_nesting` runs may be open at once
    // and the next one is refused.
    if (s_.depth > max_nesting)
      return fault_at_line(s_, s_.line_index,
                           GemsuErrorKind::other("nesting exceeds " + std::to_string(max_nesting) + " levels"));
    // Nested runs start just after their opener, so this index counted from zero equals the
    // opener's line counted from one. An unclosed block is thus reported where it opened and not
    // at the end of the document.
    const std::size_t started = s_.line_index;
    BlockList blocks;
    const char sigil = s_.sigil();
    while (s_.line_index < s_.lines.size()) {
      const std::size_t li = s_.line_index;
      const std::string_view line = trim_white_space_start(s_.lines[li]);
      if (trim_white_space_end(line).empty()) {
        ++s_.line_index;
        continue;
      }
      // Tested before the line is classified, or a closing line could be taken for a paragraph or
      // a new block. Only this run's own closing counts; that of an enclosing block does not end
      // the inner one.
      if (closing && line.starts_with(*closing)) return blocks;
      // Checked once for each block about to be read, so a long document stops soon after its
      // budget is spent, with the error placed on the block that was next.
      if (auto spent = check_memory_budget(); !spent) return fault_at_line(s_, li + 1, spent.error().kind());
      std::optional<GemsuBlock> block;
      // A line without a leading sigil is a paragraph at once. The readers below may also set this
      // to true when the line turns out to hold an inline form; the cursor still stands on the
      // line then, and `read_paragraph` takes it from its start.
      bool paragraph = line.front() != sigil;
      if (!paragraph) {
        const std::size_t n = lexical::sigil_run(line, 0, sigil);
        if (n > 4) return fault_at_line(s_, li + 1, GemsuErrorKind::sigil_run_too_long(n));
        const std::string_view rest = line.substr(n);
        Result<std::optional<GemsuBlock>> made = std::optional<GemsuBlock>{};
        if (n == 1) {
          made = one_sigil(rest, paragraph);
        } else if (n == 2) {
          // No block form begins with two sigils, so the line is left to the inline parser.
          paragraph = true;
        } else if (n == 3) {
          made = three_sigils(rest, paragraph);
        } else {
          made = enmedia(rest);
        }
        if (!made) return std::unexpected(std::move(made.error()));
        block = std::move(*made);
      }
      if (paragraph) {
        auto made = read_paragraph(closing);
        if (!made) return std::unexpected(std::move(made.error()));
        block = std::move(*made);
      }
      if (!block) continue;  // a comment
      // Registered before the move empties the block. Since inner runs finish first, the register
      // holds nested blocks ahead of the block around them.
      enter(*block, li);
      blocks.push_back(std::move(*block));
    }
    if (closing)
      return fault_at_line(s_, started,
                           GemsuErrorKind::unmatched_sim("block closed by `" + std::string(*closing) + "` (opened near here)"));
    return blocks;
  }

 private:
  // The register entry of a finished block.
  void enter(const GemsuBlock& block, std::size_t opening) {
    SimmereEntry entry;
    const Episim* episim = nullptr;
    if (const auto* simmere = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      entry.label = inline_plain_text(simmere->lemma);
      entry.sim = simmere->symbol;
      entry.form_word = "para";
      episim = &simmere->episim;
    } else if (const auto* stichoi = std::get_if<GemsuBlock::Stichoi>(&block.node)) {
      entry.label = inline_plain_text(stichoi->lemma);
      entry.sim = stichoi->symbol;
      entry.form_word = "stichoi";
      episim = &stichoi->episim;
    } else if (const auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      entry.form_word = "diaphane";
      episim = &diaphane->episim;
    } else if (const auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      // An englossis has no sim of its own, so the entry carries the name of its dialektos in that
      // place.
      entry.sim = englossis->dialektos;
      entry.form_word = "englossis";
      episim = &englossis->episim;
    } else {
      // Paragraphs, verbatim blocks, axiomata, transclusions and enmedia get no entry. Leaving
      // here also ensures that `episim` is set wherever it is read below.
      return;
    }
    entry.genoses = episim->genoses;
    entry.onym = episim->onym;
    // The running call has counted itself, so blocks of the outermost run get depth 0.
    entry.depth = s_.depth - 1;
    entry.first_line = opening + 1;
    entry.last_line = std::max<std::uint64_t>(s_.line_index, entry.first_line);
    s_.simmere_register.push_back(std::move(entry));
  }

  // Decides between a para-simmere and a paragraph that merely begins with an inline form. A
  // symbol that cannot be resolved is an error here, whereas `opens_block` lets such a line stay
  // in the paragraph already begun.
  Result<std::optional<GemsuBlock>> one_sigil(std::string_view rest, bool& paragraph) {
    if (rest.starts_with('(')) {
      paragraph = true;
      return std::nullopt;
    }
    auto addressed = lexical::address_sim(d_, rest, s_.sigil());
    if (!addressed) return fault_at_line(s_, s_.line_index + 1, std::move(addressed.error().kind));
    const Sim& sim = *addressed->sim;
    const std::string_view after = rest.substr(addressed->consumed);
    // A sim without a para form, or one followed by a parameter such as `(name)`, belongs to
    // running text.
    if (!sim.form.is_para() || is_deixis_form(after, sim)) {
      paragraph = true;
      return std::nullopt;
    }
    auto block = parse_sim_block(s_, d_, sim, after, addressed->braced_name);
    if (!block) return std::unexpected(std::move(block.error()));
    return std::optional<GemsuBlock>(std::move(*block));
  }

  Result<std::optional<GemsuBlock>> enmedia(std::string_view rest) {
    const std::size_t li = s_.line_index;
    const std::string_view form = trim_white_space_end(rest);
    if (form.size() < 2 || form.front() != '(' || form.back() != ')')
      return fault_at_line(s_, li + 1, GemsuErrorKind::other("malformed enmedia monosim"));
    // The parameter is read before the cursor moves, because `read_block_param` takes the line for
    // its errors from the cursor.
    auto param = read_block_param(s_, form.substr(1, form.size() - 2));
    if (!param) return std::unexpected(std::move(param.error()));
    ++s_.line_index;
    return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Enmedia{std::move(*param)}});
  }

  // Blocks up to `closing`, then the closing line's episim.
  Result<std::pair<BlockList, Episim>> enclosed(const Dialektos& dialektos, const std::string& closing) {
    ++s_.line_index;
    // The content is read under the dialektos given, which for an englossis is the loaded one; the
    // surrounding run keeps its own and resumes with it afterwards.
    auto inner = BlockParser(s_, dialektos).run(closing);
    if (!inner) return std::unexpected(std::move(inner.error()));
    auto episim = parse_closing_line(s_, closing);
    if (!episim) return std::unexpected(std::move(episim.error()));
    return std::pair{std::move(*inner), std::move(*episim)};
  }

  // The character after the three sigils picks the form. Only the comment case can give the line
  // back as a paragraph; the others either make a block or fail.
  Result<std::optional<GemsuBlock>> three_sigils(std::string_view rest, bool& paragraph) {
    const std::size_t li = s_.line_index;
    const char sigil = s_.sigil();
    const std::string three = sigils(sigil, 3);
    // Three bare sigils give a null character, which matches no case and so ends in the undefined
    // sim error.
    const char kind = rest.empty() ? '\0' : rest.front();
    const std::string_view form = trim_white_space_end(rest);
    switch (kind) {
      case '!': {
        if (form.size() < 2 || form[1] != '(')
          return fault_at_line(s_, li + 1, GemsuErrorKind::other("dialektos declaration is only valid on the first content line"));
        if (form.size() < 3 || form.back() != ')')
          return fault_at_line(s_, li + 1, GemsuErrorKind::other("malformed monad-englossis header"));
        auto name = read_block_param(s_, form.substr(2, form.size() - 3));
        if (!name) return std::unexpected(std::move(name.error()));
        // The loaded dialektos must stay alive until `enclosed` returns, since the inner parser
        // holds only a reference to it.
        auto loaded = dialektos_by_name(s_.base_directory, *name);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        auto inner = enclosed(*loaded, "!" + three);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<GemsuBlock>(
            GemsuBlock{GemsuBlock::Englossis{std::move(*name), std::move(inner->first), std::move(inner->second)}});
      }
      case '"': {
        if (!trim_white_space(rest.substr(1)).empty())
          return fault_at_line(s_, li + 1, GemsuErrorKind::other("content after monad-enlexis opener"));
        const std::string closing = "\"" + three;
        // Lines are compared raw, with no escapes and no nesting: the first one that starts with
        // the closer after its indentation ends the block, whatever stands around it.
        std::size_t end = li + 1;
        while (end < s_.lines.size() && !trim_white_space_start(s_.lines[end]).starts_with(closing)) ++end;
        if (end >= s_.lines.size()) return fault_at_line(s_, li + 1, GemsuErrorKind::unmatched_sim(three + "\""));
        std::string text;
        for (std::size_t k = li + 1; k < end; ++k) {
          if (k > li + 1) text += '\n';
          // The untrimmed line is copied, so indentation and trailing blanks survive.
          text += s_.lines[k];
        }
        // The loop puts breaks between lines only; this one ends the last line. Lines `a` and `b`
        // give "a\nb\n", while a block with no lines keeps an empty text without a break.
        if (!text.empty()) text += '\n';
        s_.line_index = end;
        auto episim = parse_closing_line(s_, closing);
        if (!episim) return std::unexpected(std::move(episim.error()));
        return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Verbatim{std::move(text), std::move(*episim)}});
      }
      case '(':
      case '+': {
        const bool enlexis = kind == '+';
        // With the plus dropped, both forms have the shape `(parameter)` and share the checks
        // below.
        const std::string_view inside = enlexis ? form.substr(1) : form;
        if (inside.size() < 2 || inside.front() != '(' || inside.back() != ')')
          return fault_at_line(s_, li + 1,
                               GemsuErrorKind::other(enlexis ? "malformed anaphor-enlexis monosim"
                                                              : "malformed trigraph monosim"));
        auto param = read_block_param(s_, inside.substr(1, inside.size() - 2));
        if (!param) return std::unexpected(std::move(param.error()));
        ++s_.line_index;
        // A parameter between colons names an axioma, as in `(:rule:)`, which yields `rule`. The
        // length test keeps a single colon from counting as both the first and the last character.
        if (param->size() >= 2 && param->front() == ':' && param->back() == ':')
          return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::AxiomaRef{param->substr(1, param->size() - 2), enlexis}});
        if (enlexis) return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::AnaphorEnlexis{std::move(*param)}});
        return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Anaphor{std::move(*param)}});
      }
      case '.': {
        auto inner = enclosed(d_, "." + three);
        if (!inner) return std::unexpected(std::move(inner.error()));
        return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Diaphane{std::move(inner->first), std::move(inner->second)}});
      }
      // A comment is a block only when nothing follows its closer on that line. Text after the
      // closer makes it an inline comment inside a paragraph, so the line is handed back unread.
      // This holds both for a closer on the opening line and for one further down.
      case '/': {
        const std::string closer = comment_closer(s_);
        const std::string_view body = trim_white_space(rest.substr(1));
        if (body.ends_with(closer)) {
          ++s_.line_index;
          return std::nullopt;
        }
        if (body.find(closer) != std::string_view::npos) {
          paragraph = true;
          return std::nullopt;
        }
        const auto holding = next_comment_closer(s_, li + 1);
        // With no closer in the rest of the document the opener is an error, not text;
        // `opens_block` breaks a paragraph for this case so that the error is raised here.
        if (!holding) return fault_at_line(s_, li + 1, GemsuErrorKind::unmatched_sim(three + "/"));
        if (!trim_white_space(s_.lines[*holding]).ends_with(closer)) {
          paragraph = true;
          return std::nullopt;
        }
        // Jumps over the whole comment, so nothing inside it is parsed, not even lines that look
        // like openers or closers of other blocks.
        s_.line_index = *holding + 1;
        return std::nullopt;
      }
      // Does not go through `enclosed`, because the closing line must carry a bare `(onym)` where
      // the other forms take an episim suffix.
      case ':': {
        const std::string closing = ":" + three;
        ++s_.line_index;
        auto inner = BlockParser(s_, d_).run(closing);
        if (!inner) return std::unexpected(std::move(inner.error()));
        const std::size_t at = s_.line_index;
        // The run returned because this line starts with `closing` after its indentation, so
        // cutting that many characters stays within the line.
        const std::string_view after =
            trim_white_space_end(trim_white_space_start(s_.lines[at]).substr(closing.size()));
        // The first closing parenthesis must also be the last character: `(a)` passes, while
        // `(a)(b)` and `(a) b` are refused.
        if (after.size() < 2 || after.front() != '(' || after.back() != ')' ||
            after.find(')') != after.size() - 1)
          return fault_at_line(s_, at + 1, GemsuErrorKind::other("para-axioma requires `(onym)` on its episim"));
        const std::string_view onym = after.substr(1, after.size() - 2);
        if (!is_valid_sim_name(onym)) return fault_at_line(s_, at + 1, GemsuErrorKind::invalid_onym(std::string(onym)));
        ++s_.line_index;
        return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Axioma{std::string(onym), std::move(*inner)}});
      }
      case '=': {
        auto block = parse_core_stichoi(s_, d_, rest.substr(1));
        if (!block) return std::unexpected(std::move(block.error()));
        return std::optional<GemsuBlock>(std::move(*block));
      }
      default: {
        std::string form_text = three;
        if (!rest.empty()) {
          std::size_t length = 0;
          // The whole UTF-8 character is taken into the message, not just its first byte, which
          // would leave broken text for a character outside ASCII.
          decode_utf8_at(rest, 0, length);
          form_text += rest.substr(0, length);
        }
        return fault_at_line(s_, li + 1, GemsuErrorKind::undefined_sim(std::move(form_text)));
      }
    }
  }

  // Whether a line after a paragraph's first opens a block of its own.
  bool opens_block(std::size_t li, std::string_view line) {
    // These tests must agree with `one_sigil` and `three_sigils`. If they differed, a paragraph
    // would be cut at a line that is then read as another paragraph, or would swallow a line meant
    // as a block.
    const char sigil = s_.sigil();
    if (line.empty() || line.front() != sigil) return false;
    const std::size_t n = lexical::sigil_run(line, 0, sigil);
    const std::string_view rest = line.substr(n);
    if (n == 4) return true;
    if (n == 1) {
      if (rest.starts_with('(')) return false;
      auto addressed = lexical::address_sim(d_, rest, sigil);
      return addressed && addressed->sim->form.is_para() && !is_deixis_form(rest.substr(addressed->consumed), *addressed->sim);
    }
    if (n != 3 || rest.empty()) return false;
    // The opening character alone settles it, so a malformed form still ends the paragraph and
    // gets its own error from `three_sigils`.
    if (std::string_view("!\"(+.:=").find(rest.front()) != std::string_view::npos) return true;
    if (rest.front() != '/') return false;
    const std::string closer = comment_closer(s_);
    const std::string_view body = trim_white_space(rest.substr(1));
    if (body.ends_with(closer)) return true;
    if (body.find(closer) != std::string_view::npos) return false;
    const auto holding = next_comment_closer(s_, li + 1);
    // A comment that is never closed counts as a block, which leads to the unmatched error.
    // Otherwise the line holding the closer must end with it, as in `three_sigils`.
    return !holding || trim_white_space(s_.lines[*holding]).ends_with(closer);
  }

  Result<std::optional<GemsuBlock>> read_paragraph(std::optional<std::string_view> closing) {
    // The first line is taken without asking `opens_block`, since `run` has already settled that
    // it is text. This also ensures that the cursor moves on, so `run` cannot loop on the same
    // line.
    const std::size_t first = s_.line_index;
    std::string text;
    std::vector<std::size_t> offsets;
    while (s_.line_index < s_.lines.size()) {
      const std::size_t li = s_.line_index;
      const std::string_view raw = s_.lines[li];
      const std::string_view line = trim_white_space_start(raw);
      if (trim_white_space_end(line).empty()) break;
      if (li > first && ((closing && line.starts_with(*closing)) || opens_block(li, line))) break;
      if (li > first) text += '\n';
      text += line;
      // Indentation is dropped from the joined text, and its width is kept here for each line, so
      // that positions in the text can be related to the source. A line indented by three spaces
      // records 3.
      offsets.push_back(lexical::characters_before(raw, raw.size() - line.size()));
      ++s_.line_index;
    }
    // The cursor is past the paragraph by now, so its first line is passed separately.
    auto inlines = parse_inline_text(s_, d_, text, first, std::move(offsets));
    if (!inlines) return std::unexpected(std::move(inlines.error()));
    return std::optional<GemsuBlock>(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}});
  }

  // Both are borrowed and must outlive the parser; the state is shared with each nested parser, so
  // a change one makes to the cursor is seen by the others.
  BlockParserState& s_;
  const Dialektos& d_;
};

// Verse lines up to the closing line (left unread); none when the lines run out.
Result<std::optional<NodeList<Strophe>>> read_strophes(BlockParserState& state, const Dialektos& dialektos,
                                                          std::string_view closing) {
  NodeList<Strophe> strophes;
  Strophe current;
  while (state.line_index < state.lines.size()) {
    const std::string_view line = state.lines[state.line_index];
    const std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with(closing)) {
      // The last strophe usually has no blank line after it, so it is stored here. Lines a, b,
      // blank, blank, c and the closer give two strophes, one of a and b and one of c.
      if (!current.empty()) strophes.push_back(std::move(current));
      return std::optional(std::move(strophes));
    }
    if (trimmed.empty()) {
      // The test for content keeps repeated blank lines, or blank lines at the start, from making
      // empty strophes.
      if (!current.empty()) strophes.push_back(std::move(current));
      current.clear();
    } else {
      if (auto spent = check_memory_budget(); !spent)
        return fault_at_line(state, state.line_index + 1, spent.error().kind());
      // The line goes in untrimmed, unlike a paragraph's lines, so the inline parser sees the
      // indentation of the verse.
      auto stichos = parse_stichos_line(state, dialektos, line);
      if (!stichos) return std::unexpected(std::move(stichos.error()));
      // A line whose inlines come to nothing adds no stichos, yet it does not end the strophe as a
      // blank line does.
      if (*stichos) current.push_back(std::move(**stichos));
    }
    ++state.line_index;
  }
  return std::nullopt;
}

}  // namespace

// Tells a sim's parameter from a taxis. `(name)` is a deixis; `(3)` is one only when the sim takes
// no taxis, and otherwise numbers a block. `()` and an unclosed parenthesis are not, so the line
// goes on to be read as a block.
bool is_deixis_form(std::string_view after_symbol, const Sim& sim) {
  if (!after_symbol.starts_with('(')) return false;
  const std::size_t close = after_symbol.find(')');
  if (close == std::string_view::npos || close < 2) return false;
  return !all_ascii_digits(after_symbol.substr(1, close - 1)) || sim.form.shape.taxis == TaxisMode::Absent;
}

// Only the escape character followed by a space is shortened, to the space alone. Any other use of
// it is copied as it stands, and so is one at the end.
std::string unescape_param(std::string_view text, char escape) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == escape && i + 1 < text.size() && text[i + 1] == ' ') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Expects the cursor still on the line that holds the parameter. Whitespace and parentheses are
// checked on the source text and the escapes are resolved last; done earlier, an escaped space
// would be refused as a bare one.
Result<std::string> read_block_param(const BlockParserState& state, std::string_view text) {
  const std::size_t line = state.line_index + 1;
  const char escape = state.escape();
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == escape && i + 1 < text.size() && text[i + 1] == ' ') {
      i += 2;
      continue;
    }
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, i, length);
    // Malformed bytes are not taken for whitespace here and pass through unchanged.
    if (c != malformed_utf8 && is_white_space(c))
      return fault_at_line(state, line, GemsuErrorKind::monosim_whitespace(std::string(text)));
    i += length;
  }
  std::size_t open = 0;
  for (char c : text) {
    if (c == '(') ++open;
    if (c == ')') {
      // A total count alone would accept `)(`, so a closing parenthesis with none open is refused
      // at once. An escape before a parenthesis does not exempt it from the count.
      if (open == 0) return fault_at_line(state, line, GemsuErrorKind::other("unbalanced parentheses in monosim parameter"));
      --open;
    }
  }
  if (open != 0) return fault_at_line(state, line, GemsuErrorKind::other("unbalanced parentheses in monosim parameter"));
  return unescape_param(text, escape);
}

Result<EpisimSuffix> parse_episim_suffix(std::string_view text) {
  auto suffix = lexical::episim_suffix(text);
  if (!suffix)
    return std::unexpected(
        GemsuError(std::move(suffix.error().kind), Position{"", 1, 1 + lexical::characters_before(text, suffix.error().at)}));
  return EpisimSuffix{std::move(suffix->episim), text.substr(suffix->consumed)};
}

namespace {

// The episim suffix of the current line after `closing`, and what follows it.
Result<std::pair<Episim, std::string_view>> closing_line_suffix(const BlockParserState& state, std::string_view closing) {
  const std::string_view line = trim_white_space_start(state.lines[state.line_index]);
  // The bound keeps `substr` from throwing when the line is shorter than `closing`.
  const std::string_view after = line.substr(std::min(closing.size(), line.size()));
  auto suffix = lexical::episim_suffix(after);
  if (!suffix)
    return fault_at_line(state, state.line_index + 1, std::move(suffix.error().kind),
                         1 + lexical::characters_before(after, suffix.error().at));
  // The second part points into the stored line, and the cursor has not moved; callers advance it
  // once they have dealt with that text.
  return std::pair{std::move(suffix->episim), after.substr(suffix->consumed)};
}

}  // namespace

// For blocks that take no hypograph: after the episim only whitespace may remain. The cursor
// passes the line only on success.
Result<Episim> parse_closing_line(BlockParserState& state, std::string_view closing) {
  auto suffix = closing_line_suffix(state, closing);
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  const std::string_view rest = trim_white_space(suffix->second);
  if (!rest.empty())
    return fault_at_line(state, state.line_index + 1,
                         GemsuErrorKind::other("unexpected content after " + quoted(closing) + ": " + quoted(rest)));
  ++state.line_index;
  return std::move(suffix->first);
}

// The counterpart of `parse_closing_line` for blocks made by a sim: the text after the episim is
// the hypograph, and the sim's shape decides whether it must, may or must not be there.
Result<SimClosing> parse_sim_closing_line(BlockParserState& state, const Dialektos& dialektos,
                                          std::string_view closing, const Sim& sim) {
  auto suffix = closing_line_suffix(state, closing);
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  const std::string_view hypograph = trim_white_space(suffix->second);
  const TaxisMode mode = sim.form.shape.hypograph;
  const std::size_t line = state.line_index + 1;
  if (!hypograph.empty() && mode == TaxisMode::Absent)
    return fault_at_line(state, line,
                         GemsuErrorKind::sim_constraint("sim " + quoted(sim.name) + " does not support a hypograph"));
  if (hypograph.empty() && mode == TaxisMode::Required)
    return fault_at_line(state, line, GemsuErrorKind::sim_constraint("sim " + quoted(sim.name) + " requires a hypograph"));
  auto inlines = parse_inline_text(state, dialektos, hypograph, state.line_index, {});
  if (!inlines) return std::unexpected(std::move(inlines.error()));
  ++state.line_index;
  return SimClosing{std::move(suffix->first), std::move(*inlines)};
}

Result<std::optional<StichosLine>> parse_stichos_line(BlockParserState& state, const Dialektos& dialektos,
                                                      std::string_view line) {
  auto inlines = parse_inline_text(state, dialektos, line, state.line_index, {});
  if (!inlines) return std::unexpected(std::move(inlines.error()));
  if (!inlines->empty()) {
    if (auto* last = std::get_if<GemsuInline::Text>(&inlines->back().node)) {
      // Trailing blanks are cut only from a last node that is plain text; a line ending in another
      // kind of inline is left as it is. A text node with nothing left is dropped, so a line of
      // blanks alone counts as empty.
      last->text.resize(trim_white_space_end(last->text).size());
      if (last->text.empty()) inlines->pop_back();
    }
  }
  if (inlines->empty()) return std::nullopt;
  return std::optional<StichosLine>(std::move(*inlines));
}

// Reads the opening line in the order taxis, lemma, then the body, then the closing line. The
// cursor must stay on the opener until the lemma is parsed and must be past it before the body is
// read, or the body would begin with its own opener.
Result<GemsuBlock> parse_sim_block(BlockParserState& state, const Dialektos& dialektos, const Sim& sim,
                                   std::string_view after_symbol, std::optional<std::string_view> braced_name) {
  const std::size_t opening = state.line_index + 1;
  const ParaShape& shape = sim.form.shape;
  // Uses the saved opening line, so the place reported does not depend on where the cursor stands.
  auto violation = [&](std::string what) {
    return fault_at_line(state, opening, GemsuErrorKind::sim_constraint("sim " + quoted(sim.name) + " " + what));
  };
  Taxis taxis = Taxis::none();
  std::string_view rest = after_symbol;
  const std::size_t close = after_symbol.find(')');
  if (after_symbol.starts_with('(') && close != std::string_view::npos) {
    const std::string_view digits = after_symbol.substr(1, close - 1);
    if (digits.empty()) {
      // `()` is kept apart from having no parentheses at all: it asks for a number without giving
      // one, and it satisfies a sim that requires a taxis.
      taxis = Taxis::empty();
    } else {
      std::uint64_t n = 0;
      // The largest 64-bit value has 20 digits, so longer texts are refused unread, even when they
      // begin with zeros.
      bool fits = digits.size() <= 20 && all_ascii_digits(digits);
      for (std::size_t i = 0; fits && i < digits.size(); ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(digits[i] - '0');
        // Tested before multiplying, so the sum cannot wrap unnoticed. After 1844674407370955161 a
        // final 5 still fits, since (max - 5) / 10 is that same number; with a final 6 the limit
        // drops to 1844674407370955160 and the taxis is refused.
        if (n > (UINT64_MAX - d) / 10) fits = false;
        n = n * 10 + d;
      }
      if (!fits) return fault_at_line(state, opening, GemsuErrorKind::other("invalid taxis " + quoted(digits)));
      taxis = Taxis::numbered(n);
    }
    // `one_sigil` sends `(3)` to the paragraph reader for a sim without a taxis, so from there it
    // is the empty `()` that arrives here and is refused.
    if (shape.taxis == TaxisMode::Absent) return violation("does not support a taxis");
    rest = after_symbol.substr(close + 1);
  } else if (shape.taxis == TaxisMode::Required) {
    return violation("requires a taxis");
  }
  const std::string_view lemma_text = trim_white_space(rest);
  if (!lemma_text.empty() && shape.lemma == TaxisMode::Absent) return violation("does not support a lemma");
  if (lemma_text.empty() && shape.lemma == TaxisMode::Required) return violation("requires a lemma");
  auto lemma = parse_inline_text(state, dialektos, lemma_text, state.line_index, {});
  if (!lemma) return std::unexpected(std::move(lemma.error()));
  ++state.line_index;

  std::optional<std::string> name;
  if (braced_name) name = std::string(*braced_name);
  // The closer depends on whether the opener used a braced name, so it is worked out from this
  // opener and not from the sim alone.
  const std::string closing = lexical::closing_text(sim, name, state.sigil());
  // Verse is read line by line and holds no blocks, so it adds nothing to the nesting depth; the
  // other branch starts a nested run, which does.
  if (shape.stichos) {
    auto strophes = read_strophes(state, dialektos, closing);
    if (!strophes) return std::unexpected(std::move(strophes.error()));
    // An empty result means that the lines ran out, which is different from verse with no
    // strophes: a closer right after the opener gives an empty list and is accepted.
    if (!*strophes)
      return fault_at_line(state, opening, GemsuErrorKind::unmatched_sim(std::string(1, state.sigil()) + sim.symbol));
    auto end = parse_sim_closing_line(state, dialektos, closing, sim);
    if (!end) return std::unexpected(std::move(end.error()));
    return GemsuBlock{GemsuBlock::Stichoi{sim.symbol, taxis, std::move(*lemma), std::move(**strophes),
                                          std::move(end->hypograph), sim.matches_brackets, std::move(end->episim),
                                          sim.form_code}};
  }
  auto grammata = BlockParser(state, dialektos).run(closing);
  if (!grammata) return std::unexpected(std::move(grammata.error()));
  auto end = parse_sim_closing_line(state, dialektos, closing, sim);
  if (!end) return std::unexpected(std::move(end.error()));
  return GemsuBlock{GemsuBlock::Simmere{sim.symbol, taxis, std::move(*lemma), std::move(*grammata),
                                        std::move(end->hypograph), sim.matches_brackets, std::move(end->episim),
                                        sim.form_code}};
}

// Verse written with the core form instead of a sim. With no sim there is no shape to check, so
// lemma and hypograph are both optional and a taxis cannot be given.
Result<GemsuBlock> parse_core_stichoi(BlockParserState& state, const Dialektos& dialektos,
                                      std::string_view after_opener) {
  const std::size_t opening = state.line_index + 1;
  auto lemma = parse_inline_text(state, dialektos, trim_white_space(after_opener), state.line_index, {});
  if (!lemma) return std::unexpected(std::move(lemma.error()));
  ++state.line_index;
  const std::string closing = "=" + sigils(state.sigil(), 3);
  auto strophes = read_strophes(state, dialektos, closing);
  if (!strophes) return std::unexpected(std::move(strophes.error()));
  if (!*strophes) return fault_at_line(state, opening, GemsuErrorKind::unmatched_sim(sigils(state.sigil(), 3) + "="));
  // Uses the suffix reader directly, as `parse_sim_closing_line` needs a sim for its checks; the
  // cursor therefore has to be advanced by hand below.
  auto suffix = closing_line_suffix(state, closing);
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  auto hypograph = parse_inline_text(state, dialektos, trim_white_space(suffix->second), state.line_index, {});
  if (!hypograph) return std::unexpected(std::move(hypograph.error()));
  ++state.line_index;
  return GemsuBlock{GemsuBlock::Stichoi{std::nullopt, Taxis::none(), std::move(*lemma), std::move(**strophes),
                                        std::move(*hypograph), true, std::move(suffix->first)}};
}

// With a `closing`, success leaves the cursor on the closing line, which the caller must read;
// without one, all remaining lines are used up.
Result<BlockList> parse_blocks(BlockParserState& state, const Dialektos& dialektos,
                               std::optional<std::string_view> closing) {
  return BlockParser(state, dialektos).run(closing);
}

// Gathers text and verbatim content, going down into simmeres and diaphanes; other kinds of inline
// add nothing.
std::string inline_plain_text(const InlineList& inlines) {
  std::string joined;
  for (const GemsuInline& inline_node : inlines) {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          if constexpr (std::is_same_v<T, GemsuInline::Text> || std::is_same_v<T, GemsuInline::Verbatim>) {
            joined += node.text;
          } else if constexpr (std::is_same_v<T, GemsuInline::Simmere>) {
            joined += inline_plain_text(node.grammata);
          } else if constexpr (std::is_same_v<T, GemsuInline::Diaphane>) {
            joined += inline_plain_text(node.inlines);
          }
        },
        inline_node.node);
  }
  std::string out;
  // Words are split after joining, so a word spread over neighbouring text nodes stays whole,
  // while runs of whitespace become one space and the ends are trimmed. Nodes "a  b" and "c " give
  // "a bc".
  for (std::string_view word : white_space_words(joined)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

}  // namespace nilvo::gemsu
