// The frame every importer shares: the event walkers, the tree builders, the
// small readers and the nesting guard.

#include "gemsu/src/endo/endo.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// Number of depth guards held on this thread. enter_import_depth raises it, a guard's destructor
// lowers it, and an ImportRun sets it to zero when it starts and when it ends.
thread_local std::size_t guarded_calls = 0;
// Empty means that no run has named a format, and running_import_format then gives the caller's
// fallback.
thread_local std::string_view running_format;
// Not owned: the list handed to read_from must live until the run restores the outer pointer,
// because unterminated_error reads through it.
thread_local const XmlEventList* running_events = nullptr;
thread_local std::string_view running_text;

}  // namespace

// Both bounds are exclusive, so the space, the control characters and DEL (0x7F) are not
// punctuation.
bool is_ascii_punctuation(char32_t c) noexcept {
  return c > 0x20 && c < 0x7F && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// A run of white space becomes one space, at the two ends as well: "  a\n b" gives " a b". Nothing
// is trimmed, so a caller can still see that there was space at an edge.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(text, at, length);
    // The malformed marker is ruled out before the white space test, and bytes that do not decode
    // are copied through unchanged by the other branch.
    if (c != malformed_utf8 && is_white_space(c)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(text.substr(at, length));
      in_space = false;
    }
    at += length;
  }
  return out;
}

// start is the event after the element's start tag, and the result carries the index just past its
// end tag. Text of nested elements is included, with entities resolved before white space is
// collapsed, so a space written as an entity collapses too.
Result<ElementText> element_text(const XmlEventList& events, std::size_t start, std::string_view element) {
  std::string text;
  std::size_t depth = 0;
  for (std::size_t i = start; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.is_open()) {
      if (!e.self_closing) ++depth;
    } else if (e.is_text()) {
      text += unescape_xml_entities(e.text);
    } else if (depth == 0 && e.name == element) {
      // An end tag of this name counts only at depth 0. A nested element of the same name has
      // raised the depth, so its end tag just lowers it again.
      return ElementText{collapse_whitespace(text), i + 1};
    } else if (depth > 0) {
      --depth;
    }
  }
  return std::unexpected(unterminated_error("tei", element));
}

// The result is 0 both when event 0 is a tag and when there is no tag at all, an empty list
// included, so the event at that index still has to be checked before it is used.
std::size_t first_element(const XmlEventList& events) noexcept {
  for (std::size_t i = 0; i < events.size(); ++i)
    if (!events[i].is_text()) return i;
  return 0;
}

// start lies just past the start tag, which is why depth begins at 1. Only tags of this name are
// counted: for <a><a></a></a> with start 1, depth goes 2, 1, 0 and the result is 4.
Result<std::size_t> find_matching_end(const XmlEventList& events, std::size_t start, std::string_view element) {
  std::size_t depth = 1;
  for (std::size_t i = start; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.opens(element) && !e.self_closing) {
      ++depth;
    } else if (e.closes(element) && --depth == 0) {
      return i + 1;
    }
  }
  return std::unexpected(unterminated_error("tei", element));
}

// Unlike element_text, this keeps white space as written and cuts only the newlines at both ends,
// so the indentation of a listing survives. An end tag of another name at depth 0 ends the search
// with an error here, where element_text passes over it.
Result<ElementText> plain_element_text(const XmlEventList& events, std::size_t start, std::string_view element) {
  std::string text;
  // Markup inside (a callout, an emphasis in a listing) gives its text.
  std::size_t depth = 0;
  for (std::size_t i = start; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      text += unescape_xml_entities(e.text);
      continue;
    }
    if (e.is_open()) {
      if (!e.self_closing) ++depth;
      continue;
    }
    if (depth > 0) {
      --depth;
      continue;
    }
    if (e.name != element) break;
    const std::size_t first = text.find_first_not_of('\n');
    // Empty or newline-only text has to leave here, since substr with npos would throw.
    if (first == std::string::npos) return ElementText{{}, i + 1};
    // For "\n\nint x;\n" first is 2 and the last kept character is at 7, so 7 - 2 + 1 = 6
    // characters remain.
    return ElementText{text.substr(first, text.find_last_not_of('\n') - first + 1), i + 1};
  }
  return std::unexpected(unterminated_error("docbook", element));
}

// events[start] must exist and be a start tag. The error of find_matching_end is replaced by one
// that has the caller's format and the place of this very tag.
Result<std::size_t> pass_over_element(const XmlEventList& events, std::size_t start, std::string_view format) {
  const XmlEvent open = events[start];
  if (open.self_closing) return start + 1;
  if (Result<std::size_t> next = find_matching_end(events, start + 1, open.name)) return next;
  // Nothing is missing: the text is broken.
  return std::unexpected(import_error(format, ImportErrorKind::Other,
                                      "unterminated <" + std::string(open.name) + ">" + events.place(start)));
}

std::string_view running_import_format(std::string_view fallback) noexcept {
  return running_format.empty() ? fallback : running_format;
}

// The place is added only while a run has given its events through read_from; otherwise the
// message names just the element.
GemsuError unterminated_error(std::string_view fallback_format, std::string_view element) {
  std::string detail = "unterminated <" + std::string(element) + ">";
  if (running_events != nullptr) {
    // The last start tag of that name that no end tag after it closes.
    std::size_t closed = 0;
    // Going backwards, each end tag is held in closed until an earlier start tag uses it up. In
    // <p><p></p> the end tag pairs with the second <p>, so the first <p> is the one reported.
    for (std::size_t i = running_events->size(); i-- > 0;) {
      const XmlEvent e = (*running_events)[i];
      if (e.closes(element)) {
        ++closed;
      } else if (e.opens(element) && !e.self_closing) {
        if (closed == 0) {
          detail += running_events->place(i);
          break;
        }
        --closed;
      }
    }
  }
  return import_error(running_import_format(fallback_format), ImportErrorKind::Other, detail);
}

// Finds where a run of loose inline content stops: at an end tag, at a start tag that is_block
// accepts, or at end. Other elements are stepped over whole, so a block inside one of them does
// not end the run.
Result<std::size_t> loose_run_end(const XmlEventList& events, std::size_t end, std::size_t start,
                                  const std::function<bool(const XmlEvent&)>& is_block, std::string_view format) {
  std::size_t at = start;
  while (at < end) {
    const XmlEvent e = events[at];
    if (e.is_close() || (e.is_open() && is_block(e))) return at;
    if (e.is_text()) {
      ++at;
      continue;
    }
    Result<std::size_t> next = pass_over_element(events, at, format);
    if (!next) return next;
    at = *next;
  }
  return at;
}

// Gives at most one marker per attribute, the column span first. The number is handled as digits
// and never converted, so a very long value cannot overflow.
InlineList cell_span_markers(std::span<const XmlAttribute> attrs) {
  InlineList markers;
  for (const auto& [attribute, symbol] : {std::pair{"colspan", "+>"}, std::pair{"rowspan", "+_"}}) {
    const std::optional<std::string_view> value = attr_value(attrs, attribute);
    if (!value) continue;
    const std::string_view trimmed = trim_white_space(*value);
    std::string_view digits = trimmed.starts_with('+') ? trimmed.substr(1) : trimmed;
    // A missing number, a minus sign, a decimal point or a percent sign makes the attribute count
    // as absent; one leading plus is accepted.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // With leading zeros gone, two or more digits mean at least 10, and a single digit has to be 2
    // or more. So "1" and "0" give no marker, while "007" gives one that is built from the trimmed
    // text "007", not from "7".
    if (digits.size() > 1 || digits.front() >= '2') markers.push_back(make_monosim(symbol, trimmed));
  }
  return markers;
}

// Span markers must open the cell's first paragraph. If the cell is empty or starts with another
// kind of block, a paragraph holding only the markers is put in front.
GemsuBlock table_cell(BlockList content, InlineList markers) {
  if (!markers.empty()) {
    auto* paragraph = content.empty() ? nullptr : std::get_if<GemsuBlock::Paragraph>(&content.front().node);
    if (paragraph == nullptr) {
      content.insert(content.begin(), GemsuBlock{GemsuBlock::Paragraph{std::move(markers)}});
    } else {
      // Keeps the last marker apart from the first word of the cell.
      markers.push_back(text_inline(" "));
      paragraph->inlines = concat_inlines(std::move(markers), std::move(paragraph->inlines));
    }
  }
  return markup_block_sim("+:", std::move(content), 1);
}

// Trimming comes before the empty test, so a paragraph of white space alone gives no block, even
// when it has a class. A class that is present wraps the whole run in one "_" sim.
std::optional<GemsuBlock> unmapped_paragraph(InlineList inlines, std::optional<std::string> class_name) {
  trim_inline_run(inlines);
  if (inlines.empty()) return std::nullopt;
  if (class_name) inlines = inline_sim_list("_", std::move(inlines), {std::move(*class_name)});
  return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}};
}

GemsuBlock make_bibliography_entry(std::string key, std::string genus,
                                   std::span<const std::pair<std::string, std::optional<std::string>>> fields) {
  return bibliography_entry_block(std::move(key), std::move(genus), field_blocks(fields));
}

// This overload leaves out fields with an empty value before any block is built.
GemsuBlock make_bibliography_entry(std::string_view key, std::string_view genus,
                                   std::span<const std::pair<std::string, std::string>> fields) {
  BlockList blocks;
  for (const auto& [name, value] : fields)
    if (!value.empty()) blocks.push_back(field_block(name, value));
  return bibliography_entry_block(std::string(key), std::string(genus), std::move(blocks));
}

// The span covers one local pair, so it is valid only during the field_blocks call.
void push_bibliography_field(BlockList& blocks, std::string_view name, std::string_view value) {
  const std::pair<std::string, std::optional<std::string>> field{std::string(name), std::string(value)};
  append_blocks(blocks, field_blocks(std::span(&field, 1)));
}

GemsuBlock paragraph_with_inline_sim(std::string_view symbol, InlineList children, std::optional<std::string> onym) {
  GemsuInline::Simmere sim{std::string(symbol), std::move(children), true, Episim{std::move(onym), {}}, 1};
  InlineList inlines;
  inlines.push_back(GemsuInline{std::move(sim)});
  return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}};
}

InlineList concat_inlines(InlineList first, InlineList second) {
  append_inlines(first, std::move(second));
  return first;
}

InlineList inline_sim_list(std::string_view symbol, InlineList children, std::vector<std::string> genoses) {
  InlineList out;
  out.push_back(GemsuInline{
      GemsuInline::Simmere{std::string(symbol), std::move(children), true, Episim{std::nullopt, std::move(genoses)}, 1}});
  return out;
}

// Replaces each Simmere by its children, in place and in order. An explicit stack is used instead
// of recursion, so deep nesting does not consume the call stack. Other nodes move over whole, and
// a Diaphane is not opened.
InlineList unwrap_sims(InlineList inlines) {
  InlineList out;
  out.reserve(inlines.size());
  // Children spliced in are looked at again, so no sim is left at any depth.
  std::vector<InlineList> pending;
  pending.push_back(std::move(inlines));
  // Runs parallel to pending: at[k] is the next index to read in pending[k], so both are pushed
  // and popped together.
  std::vector<std::size_t> at{0};
  while (!pending.empty()) {
    InlineList& list = pending.back();
    std::size_t& i = at.back();
    if (i >= list.size()) {
      pending.pop_back();
      at.pop_back();
      continue;
    }
    // The index moves on before the pushes below, which may reallocate both stacks and leave list
    // and i dangling. Neither is used again in that pass.
    GemsuInline& node = list[i++];
    if (auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      InlineList children = std::move(sim->grammata);
      pending.push_back(std::move(children));
      at.push_back(0);
    } else {
      out.push_back(std::move(node));
    }
  }
  return out;
}

// Saves the outer run's format, events and text, so that runs can nest. They stay in force until
// this run sets its own; only the depth count starts afresh.
ImportRun::ImportRun() noexcept
    : outer_(running_format), outer_events_(running_events), outer_text_(running_text) {
  guarded_calls = 0;
}
// The delegated constructor must run first, because it saves the outer format that is overwritten
// here.
ImportRun::ImportRun(std::string_view format) noexcept : ImportRun() { running_format = format; }
ImportRun::~ImportRun() {
  guarded_calls = 0;
  running_format = outer_;
  running_events = outer_events_;
  running_text = outer_text_;
}
// Keeps only the address, so the list must outlive its use by this run.
void ImportRun::read_from(const XmlEventList& events) const noexcept { running_events = &events; }
void ImportRun::read_text(std::string_view text) const noexcept { running_text = text; }

ImportTextScope::ImportTextScope(std::string_view text) noexcept : outer_(running_text) {
  // A text that is already set wins, so an inner scope given a fragment does not shift the places
  // reported for the whole source.
  if (running_text.empty()) running_text = text;
}
ImportTextScope::~ImportTextScope() { running_text = outer_; }

// Works by address, so piece must be a view into the running text; an equal string stored
// elsewhere gives no place. A piece that starts exactly at the end of the text is accepted.
std::string place_of(std::string_view piece) {
  const char* begin = running_text.data();
  if (begin == nullptr || piece.data() < begin || piece.data() > begin + running_text.size()) return {};
  return source_place(running_text, static_cast<std::size_t>(piece.data() - begin));
}

ImportDepthGuard::~ImportDepthGuard() {
  // The zero test keeps the unsigned count from wrapping when an ImportRun has reset it while this
  // guard was held.
  if (held_ && guarded_calls > 0) --guarded_calls;
}

// The caller must keep the returned guard for as long as the nested work lasts, since its
// destruction gives the level back. With a limit of 3, calls at counts 0, 1 and 2 pass and the
// next one fails. Both checks come before the increment, so a refused call leaves the count as it
// was.
Result<ImportDepthGuard> enter_import_depth(std::string_view format, ImportErrorKind kind, std::size_t limit) {
  if (guarded_calls >= limit)
    return std::unexpected(import_error(format, kind, "nesting deeper than " + std::to_string(limit) + " levels"));
  // Every converter call starts a block or a run: where the memory budget is asked too.
  if (auto spent = check_memory_budget(); !spent) return std::unexpected(std::move(spent.error()));
  ++guarded_calls;
  return ImportDepthGuard();
}

std::size_t import_depth() noexcept { return guarded_calls; }

// Drops blank text nodes at both ends, then trims the outer sides of the first and last text that
// remain. White space inside the run, or next to a node that is not text, stays.
void trim_inline_run(InlineList& inlines) {
  auto blank = [](const GemsuInline& node) {
    const auto* text = std::get_if<GemsuInline::Text>(&node.node);
    return text != nullptr && trim_white_space(text->text).empty();
  };
  while (!inlines.empty() && blank(inlines.back())) inlines.pop_back();
  std::size_t lead = 0;
  while (lead < inlines.size() && blank(inlines[lead])) ++lead;
  inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(lead));
  if (inlines.empty()) return;
  if (auto* first = std::get_if<GemsuInline::Text>(&inlines.front().node))
    first->text = std::string(trim_white_space_start(first->text));
  // When one text node is both first and last, both trims act on it: " a " becomes "a " and then
  // "a".
  if (auto* last = std::get_if<GemsuInline::Text>(&inlines.back().node))
    last->text.resize(trim_white_space_end(last->text).size());
}

// Trims like trim_inline_run, but reports which edges had white space, so that push_spaced_span
// can put it back outside the span.
TrimmedEdges trim_inline_run_edges(InlineList& inlines) {
  auto spaced = [](const GemsuInline* node, bool at_start) {
    const auto* text = node == nullptr ? nullptr : std::get_if<GemsuInline::Text>(&node->node);
    if (text == nullptr || text->text.empty()) return false;
    return (at_start ? trim_white_space_start(text->text) : trim_white_space_end(text->text)).size() <
           text->text.size();
  };
  // Has to be read before the trim, which removes the white space being asked about.
  const TrimmedEdges edges{spaced(inlines.empty() ? nullptr : &inlines.front(), true),
                           spaced(inlines.empty() ? nullptr : &inlines.back(), false)};
  trim_inline_run(inlines);
  // nothing but white space: one space, not two
  if (inlines.empty()) return TrimmedEdges{edges.start || edges.end, false};
  return edges;
}

// Moves a span's edge spaces to the text around it. An empty list counts as already spaced, so a
// span at the start gets no space before it.
void push_spaced_span(InlineList& inlines, TrimmedEdges edges, GemsuInline span) {
  auto ends_spaced = [&] {
    if (inlines.empty()) return true;
    const auto* text = std::get_if<GemsuInline::Text>(&inlines.back().node);
    return text != nullptr && !text->text.empty() && trim_white_space_end(text->text).size() < text->text.size();
  };
  if (edges.start && !ends_spaced()) inlines.push_back(GemsuInline{GemsuInline::Text{" "}});
  inlines.push_back(std::move(span));
  // What follows is not known yet, so this space may double one at the start of the next text;
  // without_doubled_spaces can take it out.
  if (edges.end) inlines.push_back(GemsuInline{GemsuInline::Text{" "}});
}

InlineList without_doubled_spaces(InlineList inlines) {
  auto text_of = [&](std::size_t k) -> const std::string* {
    if (k >= inlines.size()) return nullptr;
    const auto* text = std::get_if<GemsuInline::Text>(&inlines[k].node);
    return text != nullptr ? &text->text : nullptr;
  };
  InlineList out;
  out.reserve(inlines.size());
  for (std::size_t k = 0; k < inlines.size(); ++k) {
    const std::string* text = text_of(k);
    // Only a text of exactly one space right after a node that is not text is a candidate. The
    // previous node may already be moved out, so just its kind is asked, which a moved-from
    // variant keeps.
    if (text != nullptr && *text == " " && k > 0 && !text_of(k - 1)) {
      const std::string* next = text_of(k + 1);
      // The space goes if it is last, or if the next text brings its own white space: a span, " "
      // and " and" become the span and " and".
      if (k + 1 == inlines.size() || (next != nullptr && !next->empty() &&
                                      trim_white_space_start(*next).size() < next->size()))
        continue;
    }
    out.push_back(std::move(inlines[k]));
  }
  return out;
}

// Appends to out without clearing it, going down into Simmere and Diaphane nodes in reading order.
// Verbatim text is left out; inline_plain_text_with_verbatim is the walk that keeps it.
void plain_inline_text(const InlineList& inlines, std::string& out) {
  for (const GemsuInline& node : inlines) {
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      out += text->text;
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      plain_inline_text(sim->grammata, out);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      plain_inline_text(diaphane->inlines, out);
    }
  }
}

void inline_plain_text_with_verbatim(const InlineList& inlines, std::string& out) {
  for (const GemsuInline& node : inlines) {
    if (const auto* text = std::get_if<GemsuInline::Text>(&node.node)) {
      out += text->text;
    } else if (const auto* verbatim = std::get_if<GemsuInline::Verbatim>(&node.node)) {
      out += verbatim->text;
    } else if (const auto* sim = std::get_if<GemsuInline::Simmere>(&node.node)) {
      inline_plain_text_with_verbatim(sim->grammata, out);
    } else if (const auto* diaphane = std::get_if<GemsuInline::Diaphane>(&node.node)) {
      inline_plain_text_with_verbatim(diaphane->inlines, out);
    }
  }
}

// The value is turned into a slug first, whereas link_inline keeps its target as written.
GemsuInline make_mono(std::string_view symbol, std::string_view value) {
  return make_monosim(symbol, slug_from_text(value));
}

GemsuInline link_inline(std::string_view target) {
  return GemsuInline{
      GemsuInline::Simmere{"><", {GemsuInline{GemsuInline::Text{std::string(target)}}}, true, Episim{}, 1}};
}

// Accepts digits, then "." or ")", then a space, with no indentation before them: "12. abc" gives
// 12 and "abc", and "1. " gives 1 and an empty rest. The rest is a view into line, so line must
// outlive it.
std::optional<OrderedMarker> ordered_list_marker(std::string_view line) {
  std::size_t digits = 0;
  std::uint64_t number = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
    const std::uint64_t d = static_cast<std::uint64_t>(line[digits] - '0');
    // Tested before the multiplication, so number never wraps; a number too large for 64 bits
    // makes the line no list item.
    if (number > (UINT64_MAX - d) / 10) return std::nullopt;
    number = number * 10 + d;
    ++digits;
  }
  // Ensures that both the delimiter and the space after it can be indexed below.
  if (digits == 0 || digits + 1 >= line.size()) return std::nullopt;
  if ((line[digits] != '.' && line[digits] != ')') || line[digits + 1] != ' ') return std::nullopt;
  return OrderedMarker{number, line.substr(digits + 2)};
}

// A closer is the same character as the opener, with no white space before it, and the end, white
// space or ASCII punctuation after it. In "*a *b*" with opener 0, index 3 follows a space and is
// skipped, so the result is 5. A delimiter directly after the opener can match too: "**" gives 1.
std::optional<std::size_t> find_closer(std::u32string_view characters, std::size_t opener) {
  if (opener >= characters.size()) return std::nullopt;
  const char32_t delimiter = characters[opener];
  for (std::size_t i = opener + 1; i < characters.size(); ++i) {
    if (characters[i] != delimiter || is_white_space(characters[i - 1])) continue;
    if (i + 1 == characters.size() || is_white_space(characters[i + 1]) || is_ascii_punctuation(characters[i + 1]))
      return i;
  }
  return std::nullopt;
}

}  // namespace nilvo::gemsu
