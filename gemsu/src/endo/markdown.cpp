// Markdown into gv-markdown. Each construct gathers its own lines when its
// first line is met; quotes, items and footnotes read their bodies with the
// same block reader, as views into the original lines.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <cstdint>
#include <type_traits>
#include <unordered_map>

namespace nilvo::gemsu {

namespace {

constexpr std::string_view markdown = "markdown";

GemsuInline star_sim(std::string_view symbol, InlineList children) {
  return GemsuInline{GemsuInline::Simmere{std::string(symbol), std::move(children), true, Episim{}, 1}};
}

// A document's link reference definitions, label (folded) to destination; the
// first definition of a label holds. Definitions may follow their uses, so an
// import reads its blocks once to gather them (`gathering`, the inlines not
// read) and again with them `known`. The readers are reached through the
// inline reader's plain signature, hence the per-thread pointers.
struct MarkdownReferences {
  std::unordered_map<std::string, std::string> targets;
};
thread_local MarkdownReferences* gathering = nullptr;
thread_local const MarkdownReferences* known = nullptr;

// CommonMark's label match: white space trimmed and collapsed, case folded
// (by the lowercase mapping, which folds all but a few letters such as "ß").
std::string reference_key(std::string_view label) {
  std::u32string key;
  bool space = false;
  for (char32_t c : to_code_points(label)) {
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') {
      space = !key.empty();
      continue;
    }
    if (space) key.push_back(U' ');
    space = false;
    key += lowercase_mapping(c);
  }
  return to_utf8(key);
}

// A reference link at `at`: "[text][label]", "[text][]" or "[label]" whose
// label a definition names, read as a link to its destination; a label none
// names leaves the brackets as text.
Result<std::optional<std::size_t>> read_reference_link(InlineRun& run, std::size_t at, InlineReader read) {
  const std::u32string_view chars = run.chars();
  const std::optional<std::size_t> close = find_in_chars(run.scanner, at + 1, U"]");
  if (!close) return std::nullopt;
  std::size_t label_begin = at + 1;
  std::size_t label_end = *close;
  std::size_t next = *close + 1;
  if (next < chars.size() && chars[next] == U'[') {
    if (const std::optional<std::size_t> second = find_in_chars(run.scanner, next + 1, U"]")) {
      if (*second > next + 1) {
        label_begin = next + 1;
        label_end = *second;
      }
      next = *second + 1;
    }
  }
  // A label holds no bracket and at most 999 characters.
  if (label_end - label_begin > 999) return std::nullopt;
  for (std::size_t k = label_begin; k < label_end; ++k)
    if (chars[k] == U'[') return std::nullopt;
  const auto found = known->targets.find(reference_key(run.scanner.utf8(label_begin, label_end)));
  if (found == known->targets.end()) return std::nullopt;
  Result<InlineList> link = text_with_link(run.scanner.utf8(at + 1, *close), found->second, same_trimmed_text, read);
  if (!link) return std::unexpected(link.error());
  run.emit_pending();
  append_inlines(run.out, std::move(*link));
  return next;
}

}  // namespace

Result<InlineList> read_markdown_inlines(std::string_view text) {
  auto guard = enter_import_depth(markdown, ImportErrorKind::Other, max_markdown_inline_nesting);
  if (!guard) return std::unexpected(guard.error());
  if (text.empty() || gathering != nullptr) return InlineList{};
  if (auto fits = InlineRun::fits(text); !fits) return std::unexpected(std::move(fits.error()));
  InlineRun run(text);
  const std::u32string_view chars = run.chars();
  StarCloserMemo stars;
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t c = chars[i];
    if (c == U'*') {
      std::size_t length = 0;
      while (length < 3 && i + length < chars.size() && chars[i + length] == U'*') ++length;
      // "***" falls back to "**"; a failed "**" leaves its second star to open alone.
      std::optional<std::size_t> close = find_star_closer(chars, stars, i, length);
      if (!close && length == 3) close = find_star_closer(chars, stars, i, length = 2);
      if (close) {
        Result<InlineList> inner = read_markdown_inlines(run.scanner.utf8(i + length, *close));
        if (!inner) return inner;
        run.emit_pending();
        if (length == 3) {
          InlineList strong;
          strong.push_back(star_sim("**", std::move(*inner)));
          run.out.push_back(star_sim("*", std::move(strong)));
        } else {
          run.out.push_back(star_sim(length == 2 ? "**" : "*", std::move(*inner)));
        }
        i = *close + length;
        continue;
      }
    } else if (c == U'[' && i + 1 < chars.size() && chars[i + 1] == U'^') {
      if (const std::optional<std::size_t> close = find_in_chars(run.scanner, i + 2, U"]")) {
        run.emit_pending();
        run.out.push_back(GemsuInline{GemsuInline::Deixis{"^", run.scanner.utf8(i + 2, *close), Episim{}}});
        i = *close + 1;
        continue;
      }
    } else {
      Result<std::optional<std::size_t>> next = read_common_inline_form(run, i, read_markdown_inlines);
      if (!next) return std::unexpected(next.error());
      if (*next) {
        i = **next;
        continue;
      }
      if (c == U'[' && known != nullptr && !known->targets.empty() && !(i > 0 && chars[i - 1] == U'!')) {
        Result<std::optional<std::size_t>> reference = read_reference_link(run, i, read_markdown_inlines);
        if (!reference) return std::unexpected(reference.error());
        if (*reference) {
          i = **reference;
          continue;
        }
      }
    }
    run.pending.push_back(c);
    ++i;
  }
  return run.finish();
}

std::optional<AtxHeading> atx_heading(std::string_view line) {
  const std::size_t hashes = leading_run(line, '#');
  if (hashes < 1 || hashes > 6 || hashes >= line.size() || line[hashes] != ' ') return std::nullopt;
  return AtxHeading{hashes, line.substr(hashes + 1)};
}

std::optional<OrderedMarker> dot_list_marker(std::string_view line) {
  std::optional<OrderedMarker> marker = ordered_list_marker(line);
  if (!marker || line[line.size() - marker->rest.size() - 2] != '.') return std::nullopt;
  return marker;
}

namespace {

// CommonMark's thematic break: three or more of one of "-", "*", "_", spaces
// between them, up to three spaces before.
bool thematic_break(std::string_view line) {
  const std::size_t indent = leading_run(line, ' ');
  if (indent > 3 || indent == line.size()) return false;
  const char mark = line[indent];
  if (mark != '-' && mark != '*' && mark != '_') return false;
  std::size_t count = 0;
  for (char c : trim_white_space_end(line.substr(indent))) {
    if (c == mark) {
      ++count;
    } else if (c != ' ' && c != '\t') {
      return false;
    }
  }
  return count >= 3;
}

// A setext heading's underline: its level, "=" for 1 and "-" for 2.
std::optional<std::size_t> setext_underline(std::string_view line) {
  const std::size_t indent = leading_run(line, ' ');
  if (indent > 3 || indent == line.size()) return std::nullopt;
  const std::string_view rule = trim_white_space_end(line.substr(indent));
  // White space past the spaces (a tab) leaves nothing to underline with.
  if (rule.empty()) return std::nullopt;
  const char mark = rule.front();
  if ((mark != '=' && mark != '-') || leading_run(rule, mark) != rule.size()) return std::nullopt;
  return mark == '=' ? 1 : 2;
}

bool dash_rule(std::string_view line) {
  const std::string_view rule = trim_white_space(line);
  return rule.size() >= 3 && leading_run(rule, '-') == rule.size();
}

// Where the table a rule of dashes at `at` opens (text right under it) ends:
// at the next such rule with a blank line or the end after it. A search that
// finds none sets `none_after`, so no later one walks the same lines again.
std::optional<std::size_t> dash_table_end(std::span<const std::string_view> lines, std::size_t at,
                                          std::size_t& none_after) {
  if (at >= none_after || !dash_rule(lines[at]) || at + 1 >= lines.size() || is_blank_line(lines[at + 1]))
    return std::nullopt;
  for (std::size_t k = at + 1; k < lines.size(); ++k) {
    if (!dash_rule(lines[k])) continue;
    if (k + 1 == lines.size() || is_blank_line(lines[k + 1])) return k;
  }
  none_after = at;
  return std::nullopt;
}

bool is_fence(std::string_view line) { return trim_white_space_start(line).starts_with("```"); }

// A line with its up to three leading spaces taken off (CommonMark's blocks may stand so indented); a
// line indented more keeps them.
std::string_view unindented(std::string_view line) {
  const std::size_t indent = leading_run(line, ' ');
  return indent <= 3 ? line.substr(indent) : line;
}

bool quote_line(std::string_view line) { return unindented(line).starts_with('>'); }

// Whether a line starts a block of its own, so that it ends a paragraph
// rather than going on with it.
// (A note's definition does not: pandoc's Markdown reads it on in the paragraph.)
bool starts_block(std::string_view line) {
  return is_blank_line(line) || is_fence(line) || atx_heading(unindented(line)) || quote_line(line) ||
         thematic_break(line) || markdown_item_start(line);
}

struct HeadingText {
  std::string_view text;
  std::optional<std::string> id;  // the attributes' "#id", where it is a name the document takes
};

// A heading's words without CommonMark's closing hashes ("## Tides ##") and
// pandoc's attributes ("{#tides .unnumbered}"), which are no words of it; the
// attributes' id is the heading's anchor (an id no name, such as "#9 tides",
// is dropped, the heading kept).
HeadingText heading_text(std::string_view rest, bool closing_hashes = true) {
  HeadingText heading{trim_white_space(rest), std::nullopt};
  std::string_view& text = heading.text;
  if (text.ends_with('}')) {
    const std::size_t open = text.rfind('{');
    if (open != std::string_view::npos && (open == 0 || text[open - 1] == ' ') && open + 1 < text.size() &&
        (text[open + 1] == '#' || text[open + 1] == '.' || text[open + 1] == '-')) {
      // Only braces that hold attributes alone ("#id", ".class", "key=value", "-") are attributes; others
      // are words.
      std::string_view attributes = trim_white_space(text.substr(open + 1, text.size() - open - 2));
      std::optional<std::string> id;
      bool well_formed = true;
      while (well_formed && !attributes.empty()) {
        std::size_t end = std::min(attributes.find(' '), attributes.size());
        if (const std::size_t quoted = attributes.find("=\""); quoted < end) {
          const std::size_t closing = attributes.find('"', quoted + 2);
          end = closing == std::string_view::npos ? attributes.size() : closing + 1;
        }
        const std::string_view token = attributes.substr(0, end);
        const std::size_t equals = token.find('=');
        if (token.size() > 1 && token.front() == '#') {
          if (!id) id = std::string(token.substr(1));
        } else if (!(token == "-" || (token.size() > 1 && token.front() == '.') ||
                     (equals != std::string_view::npos && equals > 0))) {
          well_formed = false;
        }
        attributes = trim_white_space_start(attributes.substr(end));
      }
      if (well_formed) {
        if (id && is_valid_sim_name(*id)) heading.id = std::move(id);
        text = trim_white_space_end(text.substr(0, open));
      }
    }
  }
  if (!closing_hashes) return heading;
  const std::size_t last = text.find_last_not_of('#');
  if (last == std::string_view::npos) {
    text = {};
    return heading;
  }
  if (last + 1 < text.size() && (text[last] == ' ' || text[last] == '\t')) text = trim_white_space_end(text.substr(0, last));
  return heading;
}

bool note_definition(std::string_view line) {
  return line.starts_with("[^") && line.find("]: ") != std::string_view::npos;
}

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_spaces(std::string_view text) {
  std::size_t k = 0;
  while (k < text.size() && space_or_tab(text[k])) ++k;
  return text.substr(k);
}

// How many of the paragraph lines from `at` on a title opening `first` (on
// line `at`: "…", '…' or (…)) takes, its closer ending its line; 0 for none.
std::size_t title_lines(std::span<const std::string_view> lines, std::size_t at, std::string_view first) {
  first = skip_spaces(first);
  if (first.empty()) return 0;
  const char opener = first.front();
  if (opener != '"' && opener != '\'' && opener != '(') return 0;
  const char closer = opener == '(' ? ')' : opener;
  std::string_view text = first.substr(1);
  for (std::size_t k = at; k < lines.size(); ++k) {
    if (k > at) {
      text = lines[k];
      if (is_blank_line(text)) return 0;
    }
    for (std::size_t c = 0; c < text.size(); ++c) {
      if (text[c] == '\\') {
        ++c;
      } else if (text[c] == closer) {
        return skip_spaces(text.substr(c + 1)).empty() ? k - at + 1 : 0;
      } else if (closer == ')' && text[c] == '(') {
        return 0;
      }
    }
  }
  return 0;
}

// A link reference definition at the start of paragraph lines ("[label]:
// destination 'title'", the destination and the title each on the line
// after the one before it, if need be): the lines it takes, its label and its
// destination. None when the lines open no whole definition.
struct ReferenceDefinition {
  std::size_t lines = 0;
  std::string label;
  std::string destination;
};

std::optional<ReferenceDefinition> reference_definition(std::span<const std::string_view> lines) {
  const std::string_view line = unindented(lines[0]);
  if (!line.starts_with('[') || line.starts_with("[^") || leading_run(lines[0], ' ') > 3) return std::nullopt;
  std::size_t k = 1;
  bool words = false;
  for (; k < line.size() && line[k] != ']'; ++k) {
    if (line[k] == '[') return std::nullopt;
    if (line[k] == '\\' && k + 1 < line.size()) ++k;
    if (!space_or_tab(line[k])) words = true;
  }
  if (!words || k >= line.size() || k > 1000 || k + 1 >= line.size() || line[k + 1] != ':') return std::nullopt;
  ReferenceDefinition made{1, std::string(line.substr(1, k - 1)), {}};
  std::string_view rest = skip_spaces(line.substr(k + 2));
  std::size_t at = 0;  // the line the destination stands on
  if (rest.empty()) {
    if (lines.size() < 2 || is_blank_line(lines[1])) return std::nullopt;
    at = 1;
    rest = skip_spaces(lines[1]);
  }
  std::size_t end = 0;
  std::string_view destination;
  if (rest.starts_with('<')) {
    end = rest.find('>');
    if (end == std::string_view::npos || rest.substr(1, end).find('<') != std::string_view::npos) return std::nullopt;
    destination = rest.substr(1, end - 1);
    ++end;
  } else {
    int depth = 0;
    for (; end < rest.size() && !space_or_tab(rest[end]); ++end) {
      if (rest[end] == '\\' && end + 1 < rest.size()) {
        ++end;
      } else if (rest[end] == '(') {
        ++depth;
      } else if (rest[end] == ')' && --depth < 0) {
        return std::nullopt;
      }
    }
    if (end == 0 || depth != 0) return std::nullopt;
    destination = rest.substr(0, end);
  }
  for (std::size_t c = 0; c < destination.size(); ++c) {
    if (destination[c] == '\\' && c + 1 < destination.size() && is_ascii_punctuation(destination[c + 1])) ++c;
    made.destination += destination[c];
  }
  const std::string_view after = rest.substr(end);
  made.lines = at + 1;
  if (skip_spaces(after).empty()) {
    // A title may stand on the next line; one that does not end it is no
    // title, and the definition ends with its destination.
    if (at + 1 < lines.size()) made.lines += title_lines(lines, at + 1, lines[at + 1]);
    return made;
  }
  if (!space_or_tab(after.front())) return std::nullopt;
  const std::size_t title = title_lines(lines, at, after);
  if (title == 0) return std::nullopt;
  made.lines = at + title;
  return made;
}

// A quote's or an item's blocks in a list of their own size, as the tree keeps them.
Result<BlockList> read_fitted_blocks(std::span<const std::string_view> lines) {
  Result<BlockList> blocks = read_markdown_blocks(lines);
  static_assert(std::is_nothrow_move_constructible_v<GemsuBlock>);
  if (blocks) blocks->shrink_to_fit();
  return blocks;
}

}  // namespace

std::optional<MarkdownItemStart> markdown_item_start(std::string_view line) {
  const std::size_t indent = leading_run(line, ' ');
  if (indent > 3 || indent == line.size()) return std::nullopt;
  const std::string_view marked = line.substr(indent);
  MarkdownItemStart item;
  std::size_t width = 0;
  // CommonMark's bullets ("-", "*", "+") and numbers ("1." or "1)").
  if (marked.starts_with('-') || marked.starts_with('*') || marked.starts_with('+')) {
    if (thematic_break(marked)) return std::nullopt;
    width = 1;
  } else if (const std::optional<OrderedMarker> marker = ordered_list_marker(marked)) {
    item.ordered = true;
    item.number = marker->number;
    width = marked.size() - marker->rest.size() - 1;
  } else {
    return std::nullopt;
  }
  const std::string_view after = marked.substr(width);
  const std::size_t spaces = leading_run(after, ' ');
  if (spaces == 0) return std::nullopt;
  // One to four spaces belong to the marker; past four, or before nothing,
  // one does and the rest is the item's own.
  const std::size_t taken = spaces <= 4 && spaces < after.size() ? spaces : 1;
  item.content = indent + width + taken;
  item.rest = after.substr(taken);
  return item;
}

Result<ContainerBody> collect_markdown_container(std::span<const std::string_view> lines, std::size_t at,
                                                 std::string_view after_marker, std::string_view indent) {
  PrefixedLines body = take_prefixed_lines(lines, at + 1, indent);
  body.lines.insert(body.lines.begin(), after_marker);
  // CommonMark's lazy lines: a paragraph the container ends on goes on with
  // the lines after it, however indented, until one starts a block.
  std::size_t fences = 0;
  for (std::string_view line : body.lines) fences += is_fence(line) ? 1 : 0;
  if (fences % 2 == 0 && !is_blank_line(body.lines.back()) && !is_fence(body.lines.back()))
    while (body.next < lines.size() && !starts_block(lines[body.next]) && !note_definition(lines[body.next]))
      body.lines.push_back(lines[body.next++]);
  Result<BlockList> blocks = read_fitted_blocks(body.lines);
  if (!blocks) return std::unexpected(blocks.error());
  return ContainerBody{std::move(*blocks), body.next};
}

namespace {

template <class Out>
Result<void> markdown_blocks_into(std::span<const std::string_view> lines, Out& out) {
  auto guard = enter_import_depth(markdown, ImportErrorKind::Other);
  if (!guard) return std::unexpected(guard.error());
  std::size_t no_table_close_after = SIZE_MAX;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (is_blank_line(line)) {
      ++i;
      continue;
    }
    if (unindented(line).starts_with("```")) {
      // A fence indented so takes as many spaces off each line of its code.
      const std::size_t indent = line.size() - unindented(line).size();
      const std::size_t fence = leading_run(line.substr(indent), '`');
      const std::string info(trim_white_space(line.substr(indent + fence)));
      const auto code_line = [&](std::string_view code) { return code.substr(std::min(indent, leading_run(code, ' '))); };
      std::size_t end = i + 1;
      std::size_t size = 0;  // the code is kept at its size
      for (; end < lines.size(); ++end) {
        const std::string_view closing = trim_white_space(lines[end]);
        if (!closing.empty() && leading_run(closing, '`') == closing.size() && closing.size() >= fence &&
            leading_run(lines[end], ' ') <= 3)
          break;
        size += code_line(lines[end]).size() + 1;
      }
      std::string body;
      body.reserve(size);
      for (std::size_t k = i + 1; k < end; ++k) {
        body += code_line(lines[k]);
        body += '\n';
      }
      GemsuBlock::Verbatim code{std::move(body), Episim{}};
      if (!info.empty()) code.episim.genoses.push_back(info);
      if (auto pushed = out.push(GemsuBlock{std::move(code)}); !pushed) return pushed;
      i = end < lines.size() ? end + 1 : end;
      continue;
    }
    if (const std::optional<AtxHeading> heading = atx_heading(unindented(line))) {
      HeadingText text = heading_text(heading->rest);
      Result<InlineList> title = read_markdown_inlines(text.text);
      if (!title) return std::unexpected(title.error());
      GemsuBlock made = paragraph_with_inline_sim(std::string(heading->level, '#'), std::move(*title), std::move(text.id));
      if (auto pushed = out.push(std::move(made)); !pushed) return pushed;
      ++i;
      continue;
    }
    if (quote_line(line)) {
      std::size_t end = i;
      std::vector<std::string_view> marked;
      for (; end < lines.size() && quote_line(lines[end]); ++end) marked.push_back(unindented(lines[end]));
      const std::vector<std::string_view> quoted = strip_quote_marker(marked);
      Result<BlockList> inner = read_fitted_blocks(quoted);
      if (!inner) return std::unexpected(inner.error());
      if (auto pushed = out.push(markup_block_sim(">", std::move(*inner), 0)); !pushed) return pushed;
      i = end;
      continue;
    }
    if (const std::optional<MarkdownItemStart> start = markdown_item_start(line)) {
      // The item holds the lines indented to its content, as CommonMark nests.
      Result<ContainerBody> item =
          collect_markdown_container(lines, i, start->rest, std::string(start->content, ' '));
      if (!item) return std::unexpected(item.error());
      if (start->ordered) {
        const Taxis taxis = ordered_item_taxis(out.after_ordered_item(), start->number);
        if (auto pushed = out.push(markup_block_sim(".", std::move(item->blocks), 1, std::nullopt, taxis)); !pushed)
          return pushed;
      } else {
        if (auto pushed = out.push(markup_block_sim("-", std::move(item->blocks), 1)); !pushed) return pushed;
      }
      i = item->next;
      continue;
    }
    if (line.starts_with("[^")) {
      const std::size_t mark = line.find("]: ", 2);
      if (mark != std::string_view::npos && mark > 2) {
        Result<ContainerBody> note = collect_markdown_container(lines, i, line.substr(mark + 3), "    ");
        if (!note) return std::unexpected(note.error());
        GemsuBlock made = markup_block_sim("^", std::move(note->blocks), 1, std::string(line.substr(2, mark - 2)));
        if (auto pushed = out.push(std::move(made)); !pushed) return pushed;
        i = note->next;
        continue;
      }
    }
    const std::string_view image = trim_white_space_end(line);
    if (image.size() >= 5 && image.starts_with("![](") && image.ends_with(')')) {
      GemsuBlock made{GemsuBlock::Enmedia{std::string(image.substr(4, image.size() - 5))}};
      if (auto pushed = out.push(std::move(made)); !pushed) return pushed;
      ++i;
      continue;
    }
    // A paragraph's text starts at its first word (an item's lines keep the
    // spaces past its content column).
    // A rule of dashes over text opens pandoc's multiline or headerless
    // table: its lines, rules and all, are text to their closing rule (as
    // every table here), not a break and a setext heading.
    if (const std::optional<std::size_t> close = dash_table_end(lines, i, no_table_close_after)) {
      std::string joined(trim_white_space(line));
      for (++i; i <= *close; ++i) {
        if (is_blank_line(lines[i])) continue;
        joined += ' ';
        joined += trim_white_space(lines[i]);
      }
      Result<InlineList> inlines = read_markdown_inlines(joined);
      if (!inlines) return std::unexpected(inlines.error());
      if (auto pushed = out.push(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}}); !pushed) return pushed;
      continue;
    }
    if (thematic_break(line)) {
      ++i;
      continue;
    }
    // Reference definitions open a paragraph's lines (one never interrupts
    // it); they are no text, and a gathering read keeps each label's first.
    if (unindented(line).starts_with('[')) {
      std::size_t end = i + 1;
      while (end < lines.size() && !setext_underline(lines[end]) && !starts_block(lines[end])) ++end;
      while (i < end) {
        std::optional<ReferenceDefinition> definition = reference_definition(lines.subspan(i, end - i));
        if (!definition) break;
        if (gathering != nullptr)
          gathering->targets.try_emplace(reference_key(definition->label), std::move(definition->destination));
        i += definition->lines;
      }
      if (i == end) continue;
    }
    std::string joined(trim_white_space_start(lines[i]));
    std::optional<std::size_t> setext;
    for (++i; i < lines.size(); ++i) {
      const std::string_view next = lines[i];
      // An underline of "=" or "-" makes the paragraph so far a heading (before "---" is a break).
      if ((setext = setext_underline(next))) {
        ++i;
        break;
      }
      if (starts_block(next)) break;
      joined += ' ';
      joined += next;
    }
    // A setext heading's attributes stand after its words as an ATX heading's do.
    HeadingText text = setext ? heading_text(joined, false) : HeadingText{trim_white_space_end(joined), std::nullopt};
    Result<InlineList> inlines = read_markdown_inlines(text.text);
    if (!inlines) return std::unexpected(inlines.error());
    if (setext) {
      GemsuBlock made = paragraph_with_inline_sim(std::string(*setext, '#'), std::move(*inlines), std::move(text.id));
      if (auto pushed = out.push(std::move(made)); !pushed) return pushed;
    } else {
      if (auto pushed = out.push(GemsuBlock{GemsuBlock::Paragraph{std::move(*inlines)}}); !pushed) return pushed;
    }
  }
  return {};
}

// The blocks into a list.
struct CollectedBlocks {
  BlockList blocks;
  Result<void> push(GemsuBlock block) {
    blocks.push_back(std::move(block));
    return {};
  }
  bool after_ordered_item() const { return is_ordered_item(blocks.empty() ? nullptr : &blocks.back()); }
};

// The blocks to a sink, the last one's shape kept: an ordered item right
// after one goes on with its count.
struct HandedBlocks {
  const BlockSink& sink;
  bool last_ordered = false;
  Result<void> push(GemsuBlock block) {
    last_ordered = is_ordered_item(&block);
    return sink(std::move(block));
  }
  bool after_ordered_item() const { return last_ordered; }
};

// A read that drops its blocks, for gathering the definitions.
struct DroppedBlocks {
  Result<void> push(GemsuBlock) { return {}; }
  bool after_ordered_item() const { return false; }
};

// The definitions in place for the reading of one document, the ones before
// put back after it (an import inside an import keeps its own).
class KnownReferences {
 public:
  KnownReferences() : before_known_(known), before_gathering_(gathering) {}
  ~KnownReferences() {
    known = before_known_;
    gathering = before_gathering_;
  }
  KnownReferences(const KnownReferences&) = delete;
  KnownReferences& operator=(const KnownReferences&) = delete;

  // The first read: the definitions gathered (none looked for in a text
  // without "]:"), then put in place for the second.
  Result<void> gather(std::string_view text, std::span<const std::string_view> lines) {
    known = nullptr;
    if (text.find("]:") == std::string_view::npos) return {};
    gathering = &references_;
    DroppedBlocks dropped;
    Result<void> read = markdown_blocks_into(lines, dropped);
    gathering = nullptr;
    if (!read) return read;
    known = &references_;
    return {};
  }

 private:
  MarkdownReferences references_;
  const MarkdownReferences* before_known_;
  MarkdownReferences* before_gathering_;
};

}  // namespace

Result<BlockList> read_markdown_blocks(std::span<const std::string_view> lines) {
  CollectedBlocks out;
  if (auto done = markdown_blocks_into(lines, out); !done) return std::unexpected(done.error());
  return std::move(out.blocks);
}

Result<GemsuDocument> import_markdown(std::string_view text) {
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  const std::vector<std::string_view>& lines = index->lines;
  KnownReferences references;
  if (auto gathered = references.gather(text, lines); !gathered) return std::unexpected(gathered.error());
  Result<BlockList> blocks = read_markdown_blocks(lines);
  if (!blocks) return std::unexpected(blocks.error());
  return GemsuDocument{"gv-markdown", std::move(*blocks), std::nullopt};
}

Result<void> import_markdown_each(std::string_view text, const BlockSink& sink) {
  Result<ImportLines> index = charged_import_lines(text);
  if (!index) return std::unexpected(std::move(index.error()));
  KnownReferences references;
  if (auto gathered = references.gather(text, index->lines); !gathered) return gathered;
  HandedBlocks out{sink};
  return markdown_blocks_into(index->lines, out);
}

}  // namespace nilvo::gemsu
