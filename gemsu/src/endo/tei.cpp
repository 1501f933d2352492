// The TEI text import: the phrase-level run loop, the block import, note
// bodies, epigraphs, person lists, and the shared TEI readers they call.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <utility>

namespace nilvo::gemsu {

namespace {

// One count for each thread, so imports on different threads do not disturb each other. It
// outlives a single import, and tei_sentence_counter hands it out by reference to be read or
// changed.
thread_local std::uint64_t sentence_counter = 0;

// The symbol a heading carries until its place is known. The leading NUL cannot occur in XML text,
// so no symbol made from a document can equal it. A division turns such a heading into its lemma,
// and demote_head_placeholders rewrites those that are left.
const std::string head_placeholder = std::string(1, '\0') + "head";

// The error of an element the run loop does not take, with the nearest
// earlier non-blank text as its context.
std::unexpected<GemsuError> unsupported_inline(const XmlEventList& events, std::size_t i) {
  std::string context;
  for (std::size_t k = i; k-- > 0;) {
    const XmlEvent e = events[k];
    if (!e.is_text()) continue;
    const std::string_view t = trim_white_space(e.text);
    if (t.empty()) continue;
    const std::size_t chars = code_point_count(t);
    std::size_t skip = 0;
    // Keeps the last 60 code points of the context and never cuts inside one: of 100, the loop
    // steps over 40. The test on chars > 60 also keeps the unsigned chars - 60 from wrapping for
    // short texts.
    for (std::size_t c = 0; chars > 60 && c < chars - 60; ++c) skip += code_point_length(t, skip);
    context = std::string(t.substr(skip));
    break;
  }
  return tei_fail("unexpected " + events[i].written() + " inline (near: \"..." + context + "\")");
}

// Only a text node at the end can say yes. A list that ends in a link or another node counts as
// not ending in white space.
bool ends_with_white_space(const InlineList& inlines) {
  if (inlines.empty()) return false;
  const auto* text = std::get_if<GemsuInline::Text>(&inlines.back().node);
  return text != nullptr && ends_with_whitespace(text->text);
}

void append(InlineList& to, InlineList&& from) { append_inlines(to, std::move(from)); }
void append(BlockList& to, BlockList&& from) { tei_append_blocks(to, std::move(from)); }

// The presence of one of these attributes makes an element a token for tei_token_phrase. A w
// without them is read as plain content.
bool is_token_element(const XmlEvent& e) {
  for (const char* a : {"lemma", "pos", "type", "msd", "ana"})
    if (attr_value(e.attrs, a)) return true;
  return false;
}

// Flattens a list inside a phrase into running text. Entries are parted by "; ", and the first by
// a space if text stands before it, so two items "a" and "b" after "see" read "see a; b".
// Headings, labels and persons count as entries too. Here i is the index of the list's start tag,
// and the answer is the index after its end tag.
Result<std::size_t> inline_list(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                TeiImportContext& context) {
  bool first = true;
  for (std::size_t k = i + 1; k < end;) {
    const XmlEvent e = events[k];
    if (e.is_open() && one_of(e.name, {"lb", "pb", "milestone"})) {
      k = tei_past_empty_pair(events, end, k);
      continue;
    }
    if (e.is_open() && one_of(e.name, {"item", "head", "label", "person"})) {
      if (e.self_closing) {
        ++k;
        continue;
      }
      auto item = import_tei_inlines(events, end, k + 1, e.name, context);
      if (!item) return std::unexpected(std::move(item.error()));
      if (first) {
        if (!run.inlines.empty()) run.inlines.push_back(text_inline(" "));
      } else {
        run.inlines.push_back(text_inline("; "));
      }
      first = false;
      append(run.inlines, std::move(item->inlines));
      append(run.lifted, std::move(item->lifted));
      k = item->next;
      continue;
    }
    if (e.is_text() && blank(e.text)) {
      ++k;
      continue;
    }
    if (e.closes("list")) return k + 1;
    return tei_fail("unexpected " + e.written() + " in an inline list");
  }
  return tei_unterminated("list");
}

}  // namespace

// ---------------------------------------------------------------- shared by the TEI units

bool contains_hash(std::string_view text) noexcept { return text.find('#') != std::string_view::npos; }

bool ends_with_whitespace(std::string_view text) noexcept {
  return !text.empty() && trim_white_space_end(text).size() != text.size();
}

std::unexpected<GemsuError> tei_fail(std::string_view detail) { return std::unexpected(tei_import_error(detail)); }

GemsuError unterminated_element_error(std::string_view name) { return unterminated_error("tei", name); }

std::unexpected<GemsuError> tei_unterminated(std::string_view name) {
  return std::unexpected(unterminated_element_error(name));
}

// Readers that call themselves or each other hold this guard in a local for their whole body.
// Nesting past max_tei_nesting then ends in an import error instead of running out of stack.
Result<ImportDepthGuard> tei_depth() { return enter_import_depth("tei", ImportErrorKind::Other, max_tei_nesting); }

// Gives the index just past the element that starts at i, whatever it contains. It must be called
// on a start tag.
Result<std::size_t> tei_skip_element(const XmlEventList& events, std::size_t i) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  return find_matching_end(events, i + 1, e.name);
}

// Passes an empty marker in either spelling: at 5, "<pb/>" gives 6 and "<pb></pb>" gives 7. When
// content follows the start tag, only that tag is passed.
std::size_t tei_past_empty_pair(const XmlEventList& events, std::size_t end, std::size_t i) {
  const XmlEvent e = events[i];
  if (!e.self_closing && i + 1 < end && events[i + 1].closes(e.name)) return i + 2;
  return i + 1;
}

std::size_t tei_past_blank(const XmlEventList& events, std::size_t end, std::size_t i) {
  while (i < end && events[i].is_text() && blank(events[i].text)) ++i;
  return i;
}

// A milestone without n, or whose trimmed n has 25 code points or more, gives nothing; 24 still
// pass. milestone_inline can refuse as well, so callers must be ready for an empty answer.
std::optional<GemsuInline> tei_milestone_of(const XmlEvent& e) {
  const auto n = attr_value(e.attrs, "n");
  if (!n || code_point_count(trim_white_space(*n)) >= 25) return std::nullopt;
  return milestone_inline(*n, e.attrs);
}

std::uint64_t& tei_sentence_counter() noexcept { return sentence_counter; }

GemsuBlock tei_paragraph(InlineList inlines) { return GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}}; }

GemsuBlock tei_sim_block(std::string symbol, BlockList children) {
  GemsuBlock::Simmere sim;
  sim.symbol = std::move(symbol);
  sim.grammata = std::move(children);
  return GemsuBlock{std::move(sim)};
}

// The index i is that of the note's start tag. The counter goes up before the body is read, so a
// note inside this one gets the later number: the outer is n1 and the inner n2. The label ties the
// two halves together, as the onym of the footnote block and as the target of the call-out. The
// caller places both.
Result<TeiFootnote> tei_footnote(const XmlEventList& events, std::size_t end, std::size_t i,
                                 TeiImportContext& context) {
  ++context.note_counter;
  std::string label = "n" + std::to_string(context.note_counter);
  auto body = import_tei_note_body(events, end, i + 1, context);
  if (!body) return std::unexpected(std::move(body.error()));
  GemsuBlock footnote = tei_sim_block("^", std::move(body->blocks));
  // Copied, because the next statement moves label into the call-out.
  std::get<GemsuBlock::Simmere>(footnote.node).episim.onym = label;
  return TeiFootnote{GemsuInline{GemsuInline::Deixis{"^", std::move(label), {}}}, std::move(footnote), body->next};
}

// The call-out goes to the end of the last line read: in the open strophe if it has lines,
// otherwise in the last closed one. A note between two line groups thus stays with the verse
// before it. Only when there is no line at all does it become a line of its own.
void tei_place_callout(Strophe& current, NodeList<Strophe>& closed, GemsuInline callout) {
  if (!current.empty()) {
    current.back().push_back(std::move(callout));
  } else if (!closed.empty() && !closed.back().empty()) {
    closed.back().back().push_back(std::move(callout));
  } else {
    current.push_back({std::move(callout)});
  }
}

// Lowers ASCII letters only and keeps the whole text as a single genos, spaces included.
std::vector<std::string> lowercase_genos(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return {std::move(lowered)};
}

// ---------------------------------------------------------------- small readers

std::optional<std::string> identifier_slug(std::string_view text) {
  return letter_digit_slug(text, SlugRule{.lower_case = true, .valid = is_valid_identifier});
}

// The scheme is taken from resp, else from an ed of two bytes or more, else from unit, else it is
// "milestone". Once resp is present ed is not looked at, even if resp gives no slug. With
// resp="ab", unit="page" and n="12" the result is scheme ab, value 12 and genos page.
std::optional<GemsuInline> milestone_inline(std::string_view n, std::span<const XmlAttribute> attrs) {
  std::optional<std::string> responsibility;
  if (const auto resp = attr_value(attrs, "resp")) {
    responsibility = identifier_slug(*resp);
  } else if (const auto ed = attr_value(attrs, "ed"); ed && ed->size() >= 2) {
    responsibility = identifier_slug(*ed);
  }
  std::optional<std::string> unit;
  if (const auto u = attr_value(attrs, "unit")) {
    std::string lowered(*u);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == '_') c = '-';
    }
    unit = std::move(lowered);
  }
  std::string scheme = responsibility ? *responsibility : unit ? *unit : std::string("milestone");
  std::vector<std::string> genoses;
  // The unit is kept as a genos only when a responsibility has taken the scheme. Otherwise the
  // unit is the scheme already and would be said twice.
  if (responsibility && unit) genoses.push_back(*unit);

  std::string value;
  const std::string_view trimmed = trim_white_space(n);
  // Each character the value may not hold, malformed bytes included, becomes a hyphen. The steps
  // after it tidy up what this leaves: "1. 2" turns into "1.-2" and then "1-2", and a run of
  // hyphens shrinks to one.
  for (std::size_t at = 0; at < trimmed.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(trimmed, at, length);
    if (c != malformed_utf8 && !is_white_space(c) &&
        (is_query_letter(c) || is_query_digit(c) || c == '-' || c == '.' || c == ':' || c == '_')) {
      value.append(trimmed.substr(at, length));
    } else {
      value += '-';
    }
    at += length;
  }
  value = std::string(trim_number_marks(value));
  auto replace_all = [&](std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
      if (std::string_view(value).substr(at).starts_with(from)) {
        out += to;
        at += from.size();
      } else {
        out += value[at++];
      }
    }
    value = std::move(out);
  };
  replace_all(".-", "-");
  replace_all("-.", "-");
  std::string collapsed;
  for (char c : value)
    if (!(c == '-' && collapsed.ends_with('-'))) collapsed += c;
  value = std::move(collapsed);
  // A card number is written under the perseus scheme with its unit in the value: unit="card" with
  // n="12" gives "card:12" and the genos card. This comes after the clean-up, so the prefix is not
  // touched by it.
  if (scheme == "card") {
    scheme = "perseus";
    value = "card:" + value;
    genoses = {"card"};
  }
  // The clean-up does not promise a valid name, for n may hold nothing usable. The final value is
  // checked here, so that no malformed milestone gets into the document.
  if (!is_valid_name_alternatives(value)) return std::nullopt;
  return GemsuInline{GemsuInline::Milestone{std::move(scheme), std::move(value), Episim{std::nullopt, std::move(genoses)}}};
}

// Gathers what the attributes say about a name or a date as monos, with ref taking precedence over
// key. With nothing to say it answers nothing, and the caller can tell that apart from an
// annotation. The genos is the element's name in lower case, with dateRange counted as date.
std::optional<NameAnnotation> tei_name_annotation(std::string_view element, std::span<const XmlAttribute> attrs) {
  if (attrs.empty()) return std::nullopt;
  InlineList monos;
  std::optional<std::string_view> key = attr_value(attrs, "ref");
  if (!key) key = attr_value(attrs, "key");
  auto add = [&](std::string_view symbol, std::string_view value) { monos.push_back(make_mono(symbol, value)); };
  if (key && element == "persName") add("?:", *key);
  if (key && element == "placeName") add("?.", *key);
  if (key && element == "orgName") add("?&", *key);
  // These general elements tell their kind only through type. A key whose type is missing or not
  // listed adds no mono.
  if (key && (element == "rs" || element == "name")) {
    const std::string_view type = attr_value(attrs, "type").value_or("");
    if (one_of(type, {"pers", "person", "persName"})) add("?:", *key);
    if (one_of(type, {"place", "placeName"})) add("?.", *key);
    if (one_of(type, {"org", "orgName", "organisation", "organization"})) add("?&", *key);
  }
  if (element == "date" || element == "dateRange") {
    const auto when = attr_value(attrs, "when");
    const auto from = attr_value(attrs, "from");
    const auto to = attr_value(attrs, "to");
    // A single date in when wins over a range. A range is written with a slash and may be open at
    // either side: from 1900 and to 1910 gives "1900/1910", from alone "1900/", and to alone
    // "/1910".
    if (when) {
      add("?-", *when);
    } else if (from && to) {
      add("?-", std::string(*from) + "/" + std::string(*to));
    } else if (from) {
      add("?-", std::string(*from) + "/");
    } else if (to) {
      add("?-", "/" + std::string(*to));
    }
  }
  if (const auto ana = attr_value(attrs, "ana"))
    for (std::string_view token : white_space_words(*ana)) add("?%", token);
  if (monos.empty()) return std::nullopt;
  std::string genos(element == "dateRange" ? std::string_view("date") : element);
  for (char& c : genos)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return NameAnnotation{std::move(genos), std::move(monos)};
}

// An id that is not a valid sim name is dropped without an error, since losing an onym is no
// reason to refuse the text.
std::optional<std::string> xml_id_onym(std::span<const XmlAttribute> attrs) {
  const auto id = attr_value(attrs, "xml:id");
  if (!id || !is_valid_sim_name(*id)) return std::nullopt;
  return std::string(*id);
}

// ---------------------------------------------------------------- the run loop

Result<TeiInlineRun> import_tei_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, TeiImportContext& context) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  // Reads from start to the end tag named closing and answers the index after it. The end tag is
  // matched by name alone. That works because an element of the same name inside is read by a
  // nested call, which consumes its own end tag. Inlines go to run.inlines, and blocks that cannot
  // stand in a phrase go to run.lifted for the caller to place after the paragraph.
  TeiInlineRun run;
  std::size_t i = start;
  // The content of an element read by a nested call, appended as `use` says.
  auto content = [&](const XmlEvent& e) -> Result<TeiInlineRun> {
    // Works on the element at the current i and moves i past its end tag, so a branch that calls
    // it must not advance i again. The lifted blocks are taken over at once, which leaves the
    // branch only the inlines to place.
    auto inner = import_tei_inlines(events, end, i + 1, e.name, context);
    if (!inner) return inner;
    append(run.lifted, std::move(inner->lifted));
    i = inner->next;
    return inner;
  };
  while (i < end) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      // Entities are resolved first, so white space written as a character reference is collapsed
      // too. The edges stay as they are here, because a space before a child element parts two
      // words; the run is trimmed only at its end tag.
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      if (!text.empty()) run.inlines.push_back(text_inline(std::move(text)));
      ++i;
      continue;
    }
    if (e.is_close()) {
      // Tested before the end tags that are passed over below, since closing may itself be "p",
      // "note" or "quote".
      if (e.name == closing) {
        trim_inline_edges(run.inlines);
        run.next = i + 1;
        return run;
      }
      // These end tags may turn up without a reader of their own. The branch for cit, for one,
      // passes only the start tag, so its end tag arrives here. Any other end tag means that the
      // nesting is not what the loop expects, and that is an error.
      if (one_of(e.name, {"cit", "l", "p", "q", "sp", "note", "quote", "person", "persName"})) {
        ++i;
        continue;
      }
      return unsupported_inline(events, i);
    }
    const std::string_view name = e.name;
    // The rows of the other TEI units append to the run themselves.
    Result<std::size_t> (*row)(const XmlEventList&, std::size_t, std::size_t, TeiInlineRun&, TeiImportContext&) =
        nullptr;
    if (name == "lb" || name == "pb") {
      // A break counts as a space, so that the words at its two sides do not run together.
      run.inlines.push_back(text_inline(" "));
      i = tei_past_empty_pair(events, end, i);
    } else if (name == "gap") {
      run.inlines.push_back(text_inline("[\u2026]"));
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (name == "milestone") {
      std::optional<GemsuInline> milestone = tei_milestone_of(e);
      // A milestone with no usable number still leaves a space where it stood.
      run.inlines.push_back(milestone ? std::move(*milestone) : text_inline(" "));
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (one_of(name, {"figure", "castList", "castGroup", "listPerson"})) {
      // Blocks inside a phrase are lifted out of it, after the paragraph.
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append(run.lifted, std::move(kept->blocks));
      i = kept->next;
    } else if (one_of(name, {"metamark", "idno", "listBibl", "space"})) {
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (one_of(name, {"delSpan", "addSpan", "anchor"})) {
      i = tei_past_empty_pair(events, end, i);
    } else if (name == "cit") {
      // Only the tag is passed. The quotation and the source inside are read as parts of the
      // surrounding phrase.
      ++i;
    } else if (e.self_closing &&
               (one_of(name, {"p", "ab", "div", "text", "body", "head", "opener", "closer", "salute", "signed",
                              "dateline", "l", "bibl", "list"}) ||
                (name == "w" && !is_token_element(e)) ||
                one_of(name, {"ex", "add", "num", "time", "span", "abbr", "role", "expan", "actor", "author",
                              "measure", "surname", "genName", "addName", "forename", "roleName", "nameLink",
                              "roleDesc", "mentioned"}))) {
      // An empty element has no end tag. It has to be caught before the branches below, which
      // would call content() and read on in search of one.
      ++i;
    } else if (one_of(name, {"p", "ab", "div", "text", "body", "head", "opener", "closer", "salute", "signed",
                             "dateline"})) {
      // Blocks inside a phrase are joined into it with a space between them, so "<p>a</p><p>b</p>"
      // reads "a b".
      if (!run.inlines.empty()) run.inlines.push_back(text_inline(" "));
      auto inner = content(e);
      if (!inner) return std::unexpected(std::move(inner.error()));
      append(run.inlines, std::move(inner->inlines));
    } else if (name == "l") {
      auto inner = content(e);
      if (!inner) return std::unexpected(std::move(inner.error()));
      // Trimmed before the join, so that white space inside the line does not widen the " / "
      // between verses: two lines read "a / b".
      trim_inline_run(inner->inlines);
      if (!run.inlines.empty()) run.inlines.push_back(text_inline(" / "));
      append(run.inlines, std::move(inner->inlines));
    } else if (name == "bibl") {
      auto inner = content(e);
      if (!inner) return std::unexpected(std::move(inner.error()));
      // A source is set off by spaces on both sides. The one in front is left out if the text
      // already ends in white space; the one behind goes when the run is trimmed, if nothing
      // follows.
      if (!run.inlines.empty() && !ends_with_white_space(run.inlines)) run.inlines.push_back(text_inline(" "));
      append(run.inlines, std::move(inner->inlines));
      run.inlines.push_back(text_inline(" "));
    } else if (name == "list") {
      auto next = inline_list(events, end, i, run, context);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if ((name == "w" && !is_token_element(e)) ||
               one_of(name, {"ex", "add", "num", "time", "span", "abbr", "role", "expan", "actor", "author",
                             "measure", "surname", "genName", "addName", "forename", "roleName", "nameLink",
                             "roleDesc", "mentioned"})) {
      auto inner = content(e);
      if (!inner) return std::unexpected(std::move(inner.error()));
      // The parts of a name written one against the other are words apart
      // ("<forename>Ann</forename><surname>Author</surname>").
      if (one_of(name, {"forename", "surname", "genName", "addName", "roleName", "nameLink"}) && !run.inlines.empty())
        if (const auto* last = std::get_if<GemsuInline::Text>(&run.inlines.back().node);
            last != nullptr && !last->text.empty() && !std::isspace(static_cast<unsigned char>(last->text.back())))
          run.inlines.push_back(text_inline(" "));
      append(run.inlines, std::move(inner->inlines));
    } else if (one_of(name, {"emph", "hi", "foreign", "title", "term"})) {
      row = tei_highlight_phrase;
    } else if (one_of(name, {"q", "said", "soCalled", "quote", "stage"})) {
      row = tei_speech_phrase;
    } else if (one_of(name, {"rs", "seg", "name", "date", "dateRange", "persName", "placeName", "orgName"})) {
      row = tei_name_phrase;
    } else if (one_of(name, {"del", "sic", "corr", "gloss", "label", "unclear", "supplied"})) {
      row = tei_editorial_phrase;
    } else if (name == "choice") {
      row = tei_choice_phrase;
    } else if (name == "app") {
      row = tei_app_phrase;
    } else if (name == "ref" || name == "ptr") {
      row = tei_pointer_phrase;
    } else if (name == "note") {
      row = tei_note_phrase;
    } else if (((name == "w" || name == "pc") && is_token_element(e)) || name == "s") {
      row = tei_token_phrase;
    } else if (e.self_closing) {
      // An unknown empty element gives nothing. This test must stay ahead of the last branch,
      // which looks for an end tag.
      ++i;
    } else {
      // Any other element is its content, the phrases in it kept.
      auto inner = content(e);
      if (!inner) return std::unexpected(std::move(inner.error()));
      append(run.inlines, std::move(inner->inlines));
    }
    // The chosen row gets the index of the element's start tag and answers the index after the
    // element, so i moves here and not in the branch that chose the row.
    if (row != nullptr) {
      auto next = row(events, end, i, run, context);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    }
  }
  // The events ran out before the end tag, so what was gathered is dropped and the element named
  // in the error.
  return tei_unterminated(closing);
}

// ---------------------------------------------------------------- note bodies, epigraphs

namespace {

// Trimming can leave nothing, so emptiness is tested again after it. The final clear() brings the
// list back to a known empty state after the move.
void flush_pending(InlineList& pending, BlockList& blocks) {
  if (pending.empty()) return;
  trim_inline_run(pending);
  if (!pending.empty()) blocks.push_back(GemsuBlock{GemsuBlock::Paragraph{std::move(pending)}});
  pending.clear();
}


}  // namespace

namespace {

// A line group's verse block and the blocks lifted out of it, appended;
// answers the index after the group.
Result<std::size_t> append_line_group(const XmlEventList& events, std::size_t end, std::size_t start,
                                      TeiImportContext& context, BlockList& blocks) {
  auto group = read_line_group(events, end, start, context);
  if (!group) return std::unexpected(std::move(group.error()));
  // The verse goes in first and its notes behind it, so that a footnote follows the lines that
  // call it.
  blocks.push_back(std::move(group->block));
  append(blocks, std::move(group->lifted));
  return group->next;
}

}  // namespace

// Here start is the index after the note's start tag. Paragraphs and line groups are read one at a
// time. The first event that is neither hands the whole rest of the note to the block or the
// phrase reader; that one consumes the end tag, so those branches return instead of looping on.
// The body always holds at least one block, an empty paragraph if need be.
Result<BlocksRead> import_tei_note_body(const XmlEventList& events, std::size_t end, std::size_t start,
                                        TeiImportContext& context) {
  BlockList blocks;
  InlineList pending;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("note")) {
      flush_pending(pending, blocks);
      if (blocks.empty()) blocks.push_back(tei_paragraph({}));
      return BlocksRead{std::move(blocks), i + 1};
    }
    if (e.opens("lg")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto next = append_line_group(events, end, i + 1, context, blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
      continue;
    }
    // The white space between a note's blocks is no text of it.
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    // A list, table, figure or code block (after a paragraph, a quotation too) makes the rest of the note
    // blocks, as a division's are read.
    if (!e.self_closing && (one_of(e.name, {"list", "table", "figure", "ab"}) ||
                            (!blocks.empty() && one_of(e.name, {"quote", "q", "cit"})))) {
      // The call begins at i and not after it, because the block reader has to see this element's
      // own start tag to choose its branch.
      auto rest = import_tei_blocks(events, end, i, "note", 0, context);
      if (!rest) return rest;
      append(blocks, std::move(rest->blocks));
      if (blocks.empty()) blocks.push_back(tei_paragraph({}));
      return BlocksRead{std::move(blocks), rest->next};
    }
    if (e.opens("p") || e.opens("span")) {
      flush_pending(pending, blocks);
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto run = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!run) return std::unexpected(std::move(run.error()));
      trim_inline_run(run->inlines);
      blocks.push_back(tei_paragraph(std::move(run->inlines)));
      append(blocks, std::move(run->lifted));
      i = run->next;
      continue;
    }
    // Everything from here to the note's end tag is one phrase, which is why a note of plain text
    // comes out as a single paragraph.
    auto run = import_tei_inlines(events, end, i, "note", context);
    if (!run) return std::unexpected(std::move(run.error()));
    append(pending, std::move(run->inlines));
    append(blocks, std::move(run->lifted));
    flush_pending(pending, blocks);
    if (blocks.empty()) blocks.push_back(tei_paragraph({}));
    return BlocksRead{std::move(blocks), run->next};
  }
  return tei_unterminated("note");
}

// Builds one epigraph block from what stands between start and the end tag. The inlines of a bibl
// become its hypograph, the attribution under the text, whatever their place among the other
// children.
Result<BlockRead> import_tei_epigraph(const XmlEventList& events, std::size_t end, std::size_t start,
                                      TeiImportContext& context) {
  BlockList blocks;
  InlineList attribution;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.opens("p")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto run = import_tei_inlines(events, end, i + 1, "p", context);
      if (!run) return std::unexpected(std::move(run.error()));
      blocks.push_back(tei_paragraph(std::move(run->inlines)));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (e.opens("q") || e.opens("quote")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto quote = read_quote_blocks(events, end, i + 1, e.name, context);
      if (!quote) return std::unexpected(std::move(quote.error()));
      append(blocks, std::move(quote->blocks));
      i = quote->next;
    } else if (e.opens("lg")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto next = append_line_group(events, end, i + 1, context, blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("bibl")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto run = import_tei_inlines(events, end, i + 1, "bibl", context);
      if (!run) return std::unexpected(std::move(run.error()));
      attribution = std::move(run->inlines);
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (e.opens("cit") || e.closes("cit")) {
      // Both tags of a cit are passed over, so the quotation and the bibl in it are read as if
      // they stood directly in the epigraph.
      ++i;
    } else if ((e.opens("gap") || e.opens("pb")) && (e.self_closing || (i + 1 < end && events[i + 1].closes(e.name)))) {
      i = tei_past_empty_pair(events, end, i);
    } else if (e.closes("epigraph")) {
      GemsuBlock::Simmere epigraph;
      epigraph.symbol = "\"/";
      epigraph.grammata = std::move(blocks);
      epigraph.hypograph = std::move(attribution);
      // The second member stays empty: lifted blocks have already joined the epigraph's children,
      // and there is nothing left for the caller to place.
      return BlockRead{GemsuBlock{std::move(epigraph)}, {}, i + 1};
    } else if (e.is_text() && blank(e.text)) {
      ++i;
    } else if (e.is_close()) {
      // A foreign end tag must be refused before the last branch, because read_tei_unmapped
      // expects an element to begin at i.
      return tei_fail("unexpected " + e.written() + " in <epigraph>" + events.place(i));
    } else {
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append(blocks, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("epigraph");
}

// ---------------------------------------------------------------- persons

Result<BlocksRead> import_tei_list_person(const XmlEventList& events, std::size_t end, std::size_t start,
                                          TeiImportContext& context) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  BlockList blocks;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("listPerson")) return BlocksRead{std::move(blocks), i + 1};
    if (e.is_close()) return tei_fail("unexpected " + e.written() + " in <listPerson>");
    // Text between the persons and empty elements carry nothing here. With these out of the way,
    // the branches below can count on an end tag.
    if (e.is_text() || e.self_closing) {
      ++i;
      continue;
    }
    if (e.name == "head") {
      auto run = import_tei_inlines(events, end, i + 1, "head", context);
      if (!run) return std::unexpected(std::move(run.error()));
      trim_inline_edges(run->inlines);
      blocks.push_back(paragraph_with_inline_sim("#_", std::move(run->inlines), std::nullopt));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (e.name == "listPerson") {
      auto nested = import_tei_list_person(events, end, i + 1, context);
      if (!nested) return nested;
      // A nested list is flattened into this one: its heading and persons follow in document
      // order, with no block around them.
      append(blocks, std::move(nested->blocks));
      i = nested->next;
    } else if (e.name == "person" || e.name == "personGrp") {
      auto person = import_tei_person(events, end, i + 1, e.name, xml_id_onym(e.attrs), context);
      if (!person) return person;
      append(blocks, std::move(person->blocks));
      i = person->next;
    } else {
      auto kept = read_tei_unmapped(events, end, i, context);
      if (!kept) return std::unexpected(std::move(kept.error()));
      append(blocks, std::move(kept->blocks));
      i = kept->next;
    }
  }
  return tei_unterminated("listPerson");
}

// Uses the first persName and the first note and skips every other child whole. A name with a
// description gives a ":!!" block with the name as lemma; a name alone gives a paragraph holding a
// ":!" sim. The onym goes to whichever of the two is built. A person without a name gives no
// block, even if it has a note.
Result<BlocksRead> import_tei_person(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view element, std::optional<std::string> onym,
                                     TeiImportContext& context) {
  std::optional<InlineList> name;
  BlockList name_lifted;
  std::optional<BlockList> description;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      ++i;
      continue;
    }
    if (e.closes(element)) {
      BlockList out;
      if (name) trim_inline_edges(*name);
      if (name && !name->empty()) {
        // import_tei_note_body returns at least one block, so a person with a note takes this
        // branch even if the note is empty.
        if (description && !description->empty()) {
          GemsuBlock::Simmere character;
          character.symbol = ":!!";
          character.lemma = std::move(*name);
          character.grammata = std::move(*description);
          character.episim.onym = std::move(onym);
          out.push_back(GemsuBlock{std::move(character)});
        } else {
          out.push_back(paragraph_with_inline_sim(":!", std::move(*name), std::move(onym)));
        }
      }
      // Notes called from the name follow the person's block, since the name itself can hold only
      // inlines.
      append(out, std::move(name_lifted));
      return BlocksRead{std::move(out), i + 1};
    }
    if (e.is_close()) return tei_fail("unexpected " + e.written() + " in <" + std::string(element) + ">");
    if (e.name == "persName" && !name && !e.self_closing) {
      auto run = import_tei_inlines(events, end, i + 1, "persName", context);
      if (!run) return std::unexpected(std::move(run.error()));
      name = std::move(run->inlines);
      name_lifted = std::move(run->lifted);
      i = run->next;
    } else if (e.name == "note" && !description && !e.self_closing) {
      auto body = import_tei_note_body(events, end, i + 1, context);
      if (!body) return std::unexpected(std::move(body.error()));
      description = std::move(body->blocks);
      i = body->next;
    } else {
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    }
  }
  return tei_unterminated(element);
}

// ---------------------------------------------------------------- shared readers

Result<BlocksRead> read_loose_run(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context) {
  // These names are handed to loose_inline_run as the mark of where a loose run stops. The phrase
  // elements that import_tei_blocks sends to read_loose_run are not among them; a name in both
  // lists could end a run at its own first element.
  static constexpr std::string_view block_level[] = {
      "p",      "l",        "ab",      "lg",       "sp",        "div",      "cit",      "app",      "head",
      "said",   "list",     "stage",   "quote",    "table",     "label",    "figure",   "opener",   "closer",
      "salute", "signed",   "speaker", "trailer",  "noteGrp",   "epigraph", "dateline", "listBibl", "castList",
      "metamark", "milestone", "interpGrp", "postscript", "listPerson"};
  auto is_block = [](const XmlEvent& e) {
    return std::find(std::begin(block_level), std::end(block_level), e.name) != std::end(block_level);
  };
  // The run's events closed by a "p" of our own: read as one paragraph's content.
  auto loose = loose_inline_run(events, end, start, is_block, "tei", "p", [&](const XmlEventList& run, std::string_view c) {
    return import_tei_inlines(run, run.size(), 0, c, context);
  });
  if (!loose) return std::unexpected(std::move(loose.error()));
  TeiInlineRun& run = loose->run;
  trim_inline_run(run.inlines);
  BlockList blocks;
  // A run of white space only gives no paragraph, yet what was lifted out of it is still kept.
  if (!run.inlines.empty()) blocks.push_back(tei_paragraph(std::move(run.inlines)));
  append(blocks, std::move(run.lifted));
  return BlocksRead{std::move(blocks), loose->next};
}

// The fallback for readers that meet an element they have no branch for. Text goes to the
// loose-run reader; an element is cut out and given to the block reader as if it were a document
// of its own, so it is read the same way wherever it stands. At must not point to an end tag.
Result<BlocksRead> read_tei_unmapped(const XmlEventList& events, std::size_t end, std::size_t at,
                                     TeiImportContext& context) {
  const XmlEvent e = events[at];
  if (e.is_text()) return read_loose_run(events, end, at, context);
  auto after = tei_skip_element(events, at);
  if (!after) return std::unexpected(std::move(after.error()));
  // The element alone, closed by a name no element has, so the loop stops after it.
  static const std::string alone = std::string(1, '\0') + "alone";
  const XmlEventList element = events.slice(at, *after, alone);
  auto blocks = import_tei_blocks(element, element.size(), 0, alone, 0, context);
  if (!blocks) return blocks;
  // The inner next counts events of the slice and means nothing in the outer list, so the index
  // found by tei_skip_element is answered instead.
  return BlocksRead{std::move(blocks->blocks), *after};
}

// Looks past white space and empty milestones at the first real event. A line, a line group or a
// paragraph there means that the content is blocks; anything else is read as one paragraph. List
// items use this too, with element naming the end tag to stop at.
Result<BlocksRead> read_quote_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view element, TeiImportContext& context) {
  std::size_t k = start;
  while (k < end && ((events[k].is_text() && blank(events[k].text)) || (events[k].opens("milestone") && events[k].self_closing)))
    ++k;
  // The reading begins at start and not at k, so the milestones passed in the look ahead are kept.
  if (k < end && (events[k].opens("lg") || events[k].opens("l") || events[k].opens("p")))
    return import_tei_blocks(events, end, start, element, 0, context);
  auto run = import_tei_inlines(events, end, start, element, context);
  if (!run) return std::unexpected(std::move(run.error()));
  BlockList blocks;
  blocks.push_back(tei_paragraph(std::move(run->inlines)));
  append(blocks, std::move(run->lifted));
  return BlocksRead{std::move(blocks), run->next};
}

// True when the said that begins at index said is the last thing in its paragraph.
// "<p><said>a</said></p>" is such a case; "<p><said>a</said> he said</p>" is not, and stays a
// phrase. What stands before the said is the caller's to check.
bool is_sole_said(const XmlEventList& events, std::size_t end, std::size_t said) {
  if (said >= end || events[said].self_closing) return false;
  std::size_t depth = 1;
  std::size_t k = said + 1;
  // Nested said elements are counted, so the loop stops just after the end tag that belongs to the
  // first one.
  for (; k < end && depth > 0; ++k) {
    const XmlEvent e = events[k];
    if (e.opens("said") && !e.self_closing) ++depth;
    if (e.closes("said")) --depth;
  }
  if (depth > 0) return false;
  while (k < end && events[k].is_text() && blank(events[k].text)) ++k;
  return k < end && events[k].closes("p");
}

// Reads a said as a block of speech, in the order milestones, label, text. With a label it becomes
// a ":" dialogue, with the speaker's key from who in front of the label; without one it becomes a
// diaphane. The index given is that of the start tag.
Result<BlocksRead> read_said_block(const XmlEventList& events, std::size_t end, std::size_t said,
                                   TeiImportContext& context) {
  const XmlEvent open = events[said];
  const auto key = attr_value(open.attrs, "who");
  std::size_t i = said + 1;
  InlineList milestones;
  while (i < end) {
    const XmlEvent e = events[i];
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    // The first event that is neither blank nor a milestone ends the search. The milestones found
    // are kept aside and put in front of the speech, because the label between them and the text
    // goes into the lemma.
    if (!e.opens("milestone")) break;
    if (auto m = tei_milestone_of(e)) milestones.push_back(std::move(*m));
    auto next = tei_skip_element(events, i);
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  std::optional<InlineList> label;
  BlockList label_lifted;
  if (i < end && events[i].opens("label")) {
    auto run = import_tei_inlines(events, end, i + 1, "label", context);
    if (!run) return std::unexpected(std::move(run.error()));
    trim_inline_run(run->inlines);
    // Takes the full stops off the end of the speaker's name. Call-outs behind the name are
    // stepped over, so "Ann." with a note after it still becomes "Ann" with the call-out kept. The
    // loop ends at the first node of another kind.
    for (std::size_t k = run->inlines.size(); k-- > 0;) {
      if (std::holds_alternative<GemsuInline::Deixis>(run->inlines[k].node)) continue;
      if (auto* text = std::get_if<GemsuInline::Text>(&run->inlines[k].node))
        while (text->text.ends_with('.')) text->text.pop_back();
      break;
    }
    label = std::move(run->inlines);
    label_lifted = std::move(run->lifted);
    i = run->next;
  }
  auto body = import_tei_inlines(events, end, i, "said", context);
  if (!body) return std::unexpected(std::move(body.error()));
  trim_inline_run(body->inlines);
  InlineList inlines = concat_inlines(std::move(milestones), std::move(body->inlines));
  std::size_t next = body->next;
  while (next < end && events[next].is_text() && blank(events[next].text)) ++next;
  // When import_tei_blocks meets a paragraph that is one said, it never opens the paragraph with a
  // reader of its own. Its end tag is therefore consumed here, along with the white space before
  // it.
  if (next < end && events[next].closes("p")) ++next;

  BlockList out;
  if (label && !label->empty()) {
    GemsuBlock::Simmere dialogue;
    dialogue.symbol = ":";
    if (key) dialogue.lemma.push_back(make_mono("?:", *key));
    append(dialogue.lemma, std::move(*label));
    dialogue.grammata.push_back(tei_paragraph(std::move(inlines)));
    // A dialogue keeps its notes among its own children, those of the label before those of the
    // speech.
    append(dialogue.grammata, std::move(label_lifted));
    append(dialogue.grammata, std::move(body->lifted));
    out.push_back(GemsuBlock{std::move(dialogue)});
    return BlocksRead{std::move(out), next};
  }
  GemsuBlock::Diaphane diaphane;
  InlineList annotated = aphanes_monos(open.attrs);
  // Only a said whose attributes yield monos is wrapped in a ":-" sim; otherwise the text stands
  // in the diaphane as it is.
  if (!annotated.empty()) {
    // The speech genoses as the phrase-level said has them, "said" aside:
    // the ":-" sim says it already.
    append(annotated, std::move(inlines));
    diaphane.blocks.push_back(
        tei_paragraph(inline_sim_list(":-", std::move(annotated), said_modifier_genoses(open.attrs))));
  } else {
    diaphane.blocks.push_back(tei_paragraph(std::move(inlines)));
  }
  append(diaphane.blocks, std::move(body->lifted));
  out.push_back(GemsuBlock{std::move(diaphane)});
  return BlocksRead{std::move(out), next};
}

// Reads the entries up to the list's end tag. A label is held back until the next item, and the
// two make one "::" block with the label as lemma and the item's content under ";". An item
// without a label becomes a plain or a numbered one. The caller wraps the result and picks the
// list's symbol.
Result<BlocksRead> read_list_block(const XmlEventList& events, std::size_t end, std::size_t start, bool ordered,
                                   TeiImportContext& context) {
  BlockList out;
  std::optional<InlineList> label;
  // The notes a label calls go with its entry's definition, where its call-outs are read.
  BlockList label_notes;
  std::uint64_t number = 0;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text() && blank(e.text)) {
      ++i;
      continue;
    }
    if (e.closes("list")) {
      append(out, std::move(label_notes));
      return BlocksRead{std::move(out), i + 1};
    }
    if (e.opens("label")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto run = import_tei_inlines(events, end, i + 1, "label", context);
      if (!run) return std::unexpected(std::move(run.error()));
      trim_inline_run(run->inlines);
      // A label with nothing in it counts as no label, so the item after it stays an ordinary
      // item.
      label = run->inlines.empty() ? std::nullopt : std::optional(std::move(run->inlines));
      // Notes of an earlier label that no item has taken go into the list now, or the next label
      // would overwrite them. The exchange leaves label_notes empty for the new ones.
      append(out, std::exchange(label_notes, {}));
      if (label) {
        label_notes = std::move(run->lifted);
      } else {
        append(out, std::move(run->lifted));
      }
      i = run->next;
      continue;
    }
    if (e.opens("head") || e.opens("item")) {
      // An item of paragraphs holds them as blocks, its nested lists with them.
      BlockList content;
      if (e.opens("item") && !e.self_closing) {
        auto blocks = read_quote_blocks(events, end, i + 1, "item", context);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        content = std::move(blocks->blocks);
        i = blocks->next;
      } else {
        // An empty element stands for an empty run that ends right after it. The steps below then
        // need no case of their own for it.
        auto run = e.self_closing ? Result<TeiInlineRun>(TeiInlineRun{{}, {}, i + 1})
                                  : import_tei_inlines(events, end, i + 1, e.name, context);
        if (!run) return std::unexpected(std::move(run.error()));
        if (e.name == "head")
          content.push_back(paragraph_with_inline_sim("#_", std::move(run->inlines), std::nullopt));
        else
          content.push_back(tei_paragraph(std::move(run->inlines)));
        append(content, std::move(run->lifted));
        i = run->next;
      }
      if (e.name == "head") {
        append(out, std::move(content));
      } else if (label) {
        // The label's notes move into this definition, and the emptied list keeps them from being
        // added again at the next entry or at the end tag.
        append(content, std::exchange(label_notes, {}));
        GemsuBlock definition = tei_sim_block(";", std::move(content));
        GemsuBlock item = tei_sim_block("::", {});
        auto& sim = std::get<GemsuBlock::Simmere>(item.node);
        sim.lemma = std::move(*label);
        sim.grammata.push_back(std::move(definition));
        out.push_back(std::move(item));
        label.reset();
      } else {
        // Counts only entries without a label: in an ordered list the first such item is 1, even
        // when labelled entries stand before it.
        ++number;
        GemsuBlock item = tei_sim_block(ordered ? ".-" : "-", std::move(content));
        auto& sim = std::get<GemsuBlock::Simmere>(item.node);
        if (ordered) sim.taxis = Taxis::numbered(number);
        out.push_back(std::move(item));
      }
      continue;
    }
    if (e.is_text()) {
      // Loose text in a list is a paragraph of it.
      out.push_back(tei_paragraph({text_inline(collapse_whitespace(trim_white_space(unescape_xml_entities(e.text))))}));
      ++i;
      continue;
    }
    // Has to come before the next branch, which would read on in search of an end tag.
    if (e.is_open() && e.self_closing) {
      ++i;
      continue;
    }
    if (e.is_open()) {
      // Any other element (a page break's neighbour, a note, a quotation) gives its blocks.
      auto inner = import_tei_blocks(events, end, i + 1, e.name, 0, context);
      if (!inner) return inner;
      append(out, std::move(inner->blocks));
      i = inner->next;
      continue;
    }
    return tei_fail("unexpected " + e.written() + " in <list>" + events.place(i));
  }
  return tei_unterminated("list");
}

// Collects lines into current, and current into strophes at each nested group and at the end. The
// strophes of a nested group are spliced in, not nested: a line "a" followed by a group with the
// heading "h" and the line "b" gives two strophes, "a" and then "h", "b". Footnotes and other
// blocks gather in lifted and are left to the caller.
Result<BlockRead> read_line_group(const XmlEventList& events, std::size_t end, std::size_t start,
                                  TeiImportContext& context) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  NodeList<Strophe> strophes;
  Strophe current;
  InlineList lemma;
  BlockList lifted;
  // An empty strophe is not kept, so groups that follow each other directly leave no gap. The
  // clear() makes current usable again after the move.
  auto close_strophe = [&] {
    if (!current.empty()) strophes.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.is_text()) {
      // Text between the lines is a line of its own.
      if (!blank(e.text))
        current.push_back({text_inline(collapse_whitespace(trim_white_space(unescape_xml_entities(e.text))))});
      ++i;
    } else if (e.opens("l")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto run = import_tei_inlines(events, end, i + 1, "l", context);
      if (!run) return std::unexpected(std::move(run.error()));
      current.push_back(std::move(run->inlines));
      append(lifted, std::move(run->lifted));
      i = run->next;
    } else if (e.opens("lg")) {
      // The lines read so far are closed off first, so that they stay ahead of the nested group's
      // strophes.
      close_strophe();
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto nested = read_line_group(events, end, i + 1, context);
      if (!nested) return nested;
      // The get is sound because read_line_group returns nothing but a Stichoi when it succeeds.
      auto& verse = std::get<GemsuBlock::Stichoi>(nested->block.node);
      if (!verse.lemma.empty()) {
        // A nested group loses its block, so its heading has no lemma to live in. It becomes the
        // first line of the group's first strophe, marked with the genos "head"; a group of a
        // heading alone gets a strophe for it.
        StichosLine head = inline_sim_list(",", std::move(verse.lemma), {"head"});
        if (verse.strophes.empty()) {
          verse.strophes.push_back({std::move(head)});
        } else {
          verse.strophes.front().insert(verse.strophes.front().begin(), std::move(head));
        }
      }
      for (Strophe& s : verse.strophes) strophes.push_back(std::move(s));
      append(lifted, std::move(nested->lifted));
      i = nested->next;
    } else if (e.opens("head")) {
      auto run = e.self_closing ? Result<TeiInlineRun>(TeiInlineRun{{}, {}, i + 1})
                                : import_tei_inlines(events, end, i + 1, "head", context);
      if (!run) return std::unexpected(std::move(run.error()));
      lemma = std::move(run->inlines);
      append(lifted, std::move(run->lifted));
      i = run->next;
    } else if (e.opens("gap")) {
      current.push_back({text_inline("[\u2026]")});
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("lb") || e.opens("pb")) {
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("milestone")) {
      // A milestone between lines takes a line of its own; one without a usable number leaves
      // none.
      if (auto m = tei_milestone_of(e)) current.push_back({std::move(*m)});
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.opens("note")) {
      if (e.self_closing) {
        ++i;
        continue;
      }
      auto note = tei_footnote(events, end, i, context);
      if (!note) return std::unexpected(std::move(note.error()));
      // With no line in the open strophe, the call-out goes back to the last line of the strophe
      // before, which is why the closed strophes are passed as well.
      tei_place_callout(current, strophes, std::move(note->callout));
      lifted.push_back(std::move(note->footnote));
      i = note->next;
    } else if (e.closes("lg")) {
      close_strophe();
      GemsuBlock::Stichoi verse;
      verse.symbol = "~";
      verse.lemma = std::move(lemma);
      verse.strophes = std::move(strophes);
      return BlockRead{GemsuBlock{std::move(verse)}, std::move(lifted), i + 1};
    } else if (e.is_open() && e.self_closing) {
      ++i;
    } else if (e.is_open()) {
      // Any other element in a line group is a line of its text.
      auto run = import_tei_inlines(events, end, i + 1, e.name, context);
      if (!run) return std::unexpected(std::move(run.error()));
      trim_inline_run(run->inlines);
      if (!run->inlines.empty()) current.push_back(std::move(run->inlines));
      append(lifted, std::move(run->lifted));
      i = run->next;
    } else {
      return tei_fail("unexpected " + e.written() + " in <lg>" + events.place(i));
    }
  }
  return tei_unterminated("lg");
}

// Rewrites the headings that no division took as "," sims with the genos "head", through all
// nested sims, diaphanes and englosseis. It belongs after the divisions are built: a heading
// rewritten earlier would no longer be known to is_head_placeholder and could not become a lemma.
Result<void> demote_head_placeholders(BlockList& blocks) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (GemsuBlock& block : blocks) {
    Result<void> inner;
    if (auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node)) {
      for (GemsuInline& node : p->inlines) {
        auto* sim = std::get_if<GemsuInline::Simmere>(&node.node);
        if (sim != nullptr && sim->symbol == head_placeholder) {
          sim->symbol = ",";
          sim->episim.genoses = {"head"};
        }
      }
    } else if (auto* sim = std::get_if<GemsuBlock::Simmere>(&block.node)) {
      inner = demote_head_placeholders(sim->grammata);
    } else if (auto* diaphane = std::get_if<GemsuBlock::Diaphane>(&block.node)) {
      inner = demote_head_placeholders(diaphane->blocks);
    } else if (auto* englossis = std::get_if<GemsuBlock::Englossis>(&block.node)) {
      inner = demote_head_placeholders(englossis->blocks);
    }
    if (!inner) return inner;
  }
  return {};
}

// ---------------------------------------------------------------- the block import

namespace {

// The exact shape that import_tei_blocks gives a heading: a paragraph with the marked sim as its
// only inline. The division code relies on it when it takes the heading apart without further
// checks.
bool is_head_placeholder(const GemsuBlock& block) {
  const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node);
  if (p == nullptr || p->inlines.size() != 1) return false;
  const auto* sim = std::get_if<GemsuInline::Simmere>(&p->inlines.front().node);
  return sim != nullptr && sim->symbol == head_placeholder;
}

bool is_milestone_paragraph(const GemsuBlock& block) {
  const auto* p = std::get_if<GemsuBlock::Paragraph>(&block.node);
  return p != nullptr && p->inlines.size() == 1 && std::holds_alternative<GemsuInline::Milestone>(p->inlines.front().node);
}

bool has_definition_item(const BlockList& blocks) {
  for (const GemsuBlock& b : blocks)
    if (const auto* sim = std::get_if<GemsuBlock::Simmere>(&b.node); sim && sim->symbol == "::") return true;
  return false;
}

// True for up to three characters of ASCII punctuation or white space, the kind of mark left
// standing between blocks. ");" is dropped by the caller, while "...." has four characters and
// becomes a paragraph, as does a mark outside ASCII.
bool is_short_punctuation(std::string_view trimmed) {
  if (code_point_count(trimmed) >= 4) return false;
  for (std::size_t at = 0; at < trimmed.size();) {
    std::size_t length = 0;
    const char32_t c = decode_utf8_at(trimmed, at, length);
    const bool punctuation = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                             (c >= 0x7B && c <= 0x7E);
    if (!punctuation && !(c != malformed_utf8 && is_white_space(c))) return false;
    at += length;
  }
  return true;
}

// Indexed by the level of a division, from 0 to 5. import_tei_blocks caps the level at 5, so a
// change in the number of symbols has to go with a change of that cap.
constexpr std::string_view level_symbols[] = {"==", "===", "#", "##", "###", "####"};

}  // namespace

// Appends from to to, but when from is the longer list and has room to spare, it puts the blocks
// of to in front of it and takes over its buffer. With 2 blocks in to and 1000 in from at a
// capacity of 1010, two blocks are shifted in and nothing is allocated. The order of the blocks is
// the same either way. The two must be different lists.
void tei_append_blocks(BlockList& to, BlockList&& from) {
  if (to.size() < from.size() && from.capacity() - from.size() >= to.size()) {
    from.insert(from.begin(), std::make_move_iterator(to.begin()), std::make_move_iterator(to.end()));
    to = std::move(from);
    return;
  }
  append_blocks(to, std::move(from));
}

namespace {

// Past this many blocks a list is sized for the rest of its element at once.
constexpr std::size_t tei_blocks_sized_after = 4096;

// The elements with content directly inside the one being read, from `at` to
// its end tag: about the blocks still to come.
std::size_t tei_child_elements(const XmlEventList& events, std::size_t end, std::size_t at) {
  // Depth counts the elements open below the current one, so only those begun at depth 0 are
  // counted and their content is not. An end tag at depth 0 belongs to the element being read and
  // ends the count. For "<p/><p>x<hi>y</hi></p><p>z</p></div>" the answer is 2.
  std::size_t depth = 0;
  std::size_t count = 0;
  for (; at < end; ++at) {
    const XmlEvent e = events[at];
    if (e.is_open() && !e.self_closing) {
      if (depth++ == 0) ++count;
    } else if (e.is_close()) {
      if (depth == 0) break;
      --depth;
    }
  }
  return count;
}

}  // namespace

Result<BlocksRead> import_tei_blocks(const XmlEventList& events, std::size_t end, std::size_t start,
                                     std::string_view closing, std::size_t division_depth, TeiImportContext& context) {
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  // Reads blocks up to the end tag named closing, one branch for each kind of element, and answers
  // the index after that tag. Each branch has to move i past what it has read. The depth in
  // division_depth is used to pick the heading symbol of a div found inside. Branches append the
  // block first and what was lifted out of it behind.
  BlockList blocks;
  // A division of a great many speeches or paragraphs: its list, once long,
  // is sized for the rest in one step. Doubling it would hold the old list
  // beside one twice its size at the last step, past the reading's peak.
  bool sized = false;
  // The phrase content of an element, then its lifted blocks.
  auto phrase = [&](std::size_t at, std::string_view name) -> Result<TeiInlineRun> {
    return import_tei_inlines(events, end, at + 1, name, context);
  };
  std::size_t i = start;
  while (i < end) {
    if (!sized && blocks.size() >= tei_blocks_sized_after) {
      // Set before the count, so that the scan to the end of the element happens once and not at
      // each block.
      sized = true;
      // With room to spare for what the elements lift out (notes) and, in the
      // body, the header's blocks put in front and the bibliography after.
      const std::size_t rest = tei_child_elements(events, end, i);
      // With 4096 blocks held and 10000 elements to come, this reserves 4096 + 10000 + 312 + 64 =
      // 14472 places.
      blocks.reserve(blocks.size() + rest + rest / 32 + 64);
    }
    const XmlEvent e = events[i];
    if (e.is_close()) {
      // Tested before the stray "p" below, since closing can be any name a caller passes.
      if (e.name == closing) return BlocksRead{std::move(blocks), i + 1};
      if (e.name == "p") {
        ++i;
        continue;
      }
      return tei_fail("unexpected " + e.written() + " in <" + std::string(closing) + ">" + events.place(i));
    }
    if (e.is_text()) {
      const std::string_view t = trim_white_space(e.text);
      // White space and single marks between blocks are layout, not text. Anything longer starts a
      // loose run, which takes the phrases after it into the same paragraph.
      if (t.empty() || is_short_punctuation(t)) {
        ++i;
        continue;
      }
      auto loose = read_loose_run(events, end, i, context);
      if (!loose) return std::unexpected(std::move(loose.error()));
      append(blocks, std::move(loose->blocks));
      i = loose->next;
      continue;
    }
    const std::string_view name = e.name;
    if (e.self_closing &&
        one_of(name, {"p", "div", "head", "note", "q", "quote", "cit", "app", "ab", "lg", "sp", "list", "label",
                      "speaker", "stage", "salute", "signed", "dateline", "trailer", "table", "figure", "epigraph",
                      "castList", "listPerson", "opener", "closer", "postscript", "noteGrp"})) {
      // These elements give nothing when empty. They must be passed here, because their branches
      // below read to an end tag that an empty element does not have.
      ++i;
      continue;
    }
    if (name == "p") {
      InlineList ana;
      if (const auto a = attr_value(e.attrs, "ana"))
        for (std::string_view token : white_space_words(*a)) ana.push_back(make_mono("?%", token));
      std::size_t k = i + 1;
      while (k < end && events[k].is_text() && blank(events[k].text)) ++k;
      // A paragraph that holds one said and nothing else is speech and is read as a block of it.
      // The search starts after leading white space, and is_sole_said checks what follows.
      if (k < end && events[k].opens("said") && is_sole_said(events, end, k)) {
        auto said = read_said_block(events, end, k, context);
        if (!said) return std::unexpected(std::move(said.error()));
        append(blocks, std::move(said->blocks));
        i = said->next;
        continue;
      }
      auto run = phrase(i, "p");
      if (!run) return std::unexpected(std::move(run.error()));
      // A paragraph without text or lifted blocks is dropped, even if it carries ana. The monos of
      // ana stand in front of the text.
      if (!run->inlines.empty() || !run->lifted.empty()) {
        blocks.push_back(tei_paragraph(concat_inlines(std::move(ana), std::move(run->inlines))));
        append(blocks, std::move(run->lifted));
      }
      i = run->next;
    } else if (name == "head") {
      auto run = phrase(i, "head");
      if (!run) return std::unexpected(std::move(run.error()));
      // A heading does not know its level; only the div around it does. It waits in the list under
      // the placeholder symbol until that div's branch picks it up, or demote_head_placeholders
      // finds it left over.
      blocks.push_back(paragraph_with_inline_sim(head_placeholder, std::move(run->inlines), std::nullopt));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (name == "div") {
      const std::string_view type = attr_value(e.attrs, "type").value_or("");
      // Without a telling type the level is one below the enclosing division, at most 5: an outer
      // div gets 1 and "===", one inside it 2 and "#". A part or book is 0, a chapter or canto 1,
      // wherever it stands. The level is passed on, so the divisions inside count from it.
      std::size_t level = std::min<std::size_t>(division_depth, 4) + 1;
      if (type == "part" || type == "book") level = 0;
      if (type == "chapter" || type == "canto") level = 1;
      auto inner = import_tei_blocks(events, end, i + 1, "div", level, context);
      if (!inner) return inner;
      BlockList& children = inner->blocks;
      // Milestones may stand before the heading. They are stepped over and left among the
      // children; a heading behind any other block does not become the lemma.
      std::size_t h = 0;
      while (h < children.size() && is_milestone_paragraph(children[h])) ++h;
      std::optional<InlineList> lemma;
      if (h < children.size() && is_head_placeholder(children[h])) {
        GemsuBlock head = remove_block_at(children, h);
        auto& p = std::get<GemsuBlock::Paragraph>(head.node);
        lemma = std::move(std::get<GemsuInline::Simmere>(p.inlines.front().node).grammata);
      }
      bool bibliography = false;
      // Looks through all the events of the division, at any depth and without its end tag. A
      // division left with no blocks that held a bibliography is dropped together with its
      // heading, so that no bare heading stays behind.
      for (std::size_t k = i + 1; k + 1 < inner->next && !bibliography; ++k) bibliography = events[k].opens("listBibl");
      if (children.empty() && bibliography) {
        i = inner->next;
        continue;
      }
      if (lemma) {
        GemsuBlock division = tei_sim_block(std::string(level_symbols[level]), std::move(children));
        std::get<GemsuBlock::Simmere>(division.node).lemma = std::move(*lemma);
        blocks.push_back(std::move(division));
      } else {
        // A division without a heading leaves no block of its own. Its children join the
        // surrounding list in order.
        append(blocks, std::move(children));
      }
      i = inner->next;
    } else if (name == "l") {
      Strophe lines;
      BlockList lifted;
      // Lines that follow each other without a group around them form one strophe. The loop passes
      // white space between them and stops at the first other event, where the block loop then
      // goes on. What is lifted waits until the verse is complete, so a note does not split it.
      std::size_t k = i;
      while (k < end) {
        const XmlEvent l = events[k];
        if (l.is_text() && blank(l.text)) {
          ++k;
          continue;
        }
        if (!l.opens("l")) break;
        if (l.self_closing) {
          ++k;
          continue;
        }
        auto run = phrase(k, "l");
        if (!run) return std::unexpected(std::move(run.error()));
        trim_inline_run(run->inlines);
        lines.push_back(std::move(run->inlines));
        append(lifted, std::move(run->lifted));
        k = run->next;
      }
      GemsuBlock::Stichoi verse;
      verse.symbol = "~";
      verse.strophes.push_back(std::move(lines));
      blocks.push_back(GemsuBlock{std::move(verse)});
      append(blocks, std::move(lifted));
      i = k;
    } else if (name == "lg") {
      auto next = append_line_group(events, end, i + 1, context, blocks);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (name == "sp") {
      auto speech = import_tei_speech(events, end, i + 1, attr_value(e.attrs, "who"), division_depth, context);
      if (!speech) return std::unexpected(std::move(speech.error()));
      append(blocks, std::move(speech->blocks));
      i = speech->next;
    } else if (name == "ab") {
      // The first event that is not white space decides: a line or a line group makes the ab
      // verse, anything else a paragraph.
      const std::size_t k = tei_past_blank(events, end, i + 1);
      if (k < end && (events[k].opens("l") || events[k].opens("lg"))) {
        auto verse = import_tei_ab_verse(events, end, i + 1, context);
        if (!verse) return std::unexpected(std::move(verse.error()));
        GemsuBlock::Stichoi stichoi;
        stichoi.symbol = "~";
        stichoi.strophes = std::move(verse->strophes);
        if (const auto type = attr_value(e.attrs, "type")) stichoi.episim.genoses = lowercase_genos(*type);
        blocks.push_back(GemsuBlock{std::move(stichoi)});
        append(blocks, std::move(verse->lifted));
        i = verse->next;
        continue;
      }
      auto run = phrase(i, "ab");
      if (!run) return std::unexpected(std::move(run.error()));
      blocks.push_back(tei_paragraph(std::move(run->inlines)));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (name == "q" || name == "quote") {
      auto quote = read_quote_blocks(events, end, i + 1, name, context);
      if (!quote) return std::unexpected(std::move(quote.error()));
      blocks.push_back(tei_sim_block("\"", std::move(quote->blocks)));
      i = quote->next;
    } else if (name == "cit") {
      auto cit = read_cit_block(events, end, i + 1, context);
      if (!cit) return std::unexpected(std::move(cit.error()));
      blocks.push_back(std::move(cit->block));
      i = cit->next;
    } else if (name == "app") {
      auto lemma = read_app_lemma(events, end, i + 1, division_depth, context);
      if (!lemma) return std::unexpected(std::move(lemma.error()));
      append(blocks, std::move(lemma->blocks));
      i = lemma->next;
    } else if (name == "figure") {
      std::optional<std::string> onym;
      if (const auto id = attr_value(e.attrs, "xml:id")) onym = std::string(*id);
      auto figure = import_tei_figure(events, end, i + 1, context, std::move(onym));
      if (!figure) return std::unexpected(std::move(figure.error()));
      blocks.push_back(std::move(figure->block));
      append(blocks, std::move(figure->lifted));
      i = figure->next;
    } else if (name == "castList") {
      auto cast = import_tei_cast_list(events, end, i + 1, "castList", context);
      if (!cast) return std::unexpected(std::move(cast.error()));
      append(blocks, std::move(cast->blocks));
      i = cast->next;
    } else if (name == "said") {
      auto said = read_said_block(events, end, i, context);
      if (!said) return std::unexpected(std::move(said.error()));
      append(blocks, std::move(said->blocks));
      i = said->next;
    } else if (name == "list") {
      // "ordered" and its numbering forms ("ordered:arabic", as pandoc writes).
      const std::string_view type = attr_value(e.attrs, "type").value_or("");
      const bool ordered = type == "ordered" || type.starts_with("ordered:");
      auto items = read_list_block(events, end, i + 1, ordered, context);
      if (!items) return std::unexpected(std::move(items.error()));
      // One labelled entry is enough to make the whole list a definition list, and it outranks the
      // ordered type. Otherwise the type decides.
      const std::string symbol = has_definition_item(items->blocks) ? "::;" : ordered ? ".." : "--";
      blocks.push_back(tei_sim_block(symbol, std::move(items->blocks)));
      i = items->next;
    } else if (name == "note") {
      auto body = import_tei_note_body(events, end, i + 1, context);
      if (!body) return std::unexpected(std::move(body.error()));
      // A note between blocks has no word to hang a call-out on. It becomes a block of its own,
      // without a number, and leaves the counter used by tei_footnote alone.
      blocks.push_back(tei_sim_block("^!", std::move(body->blocks)));
      i = body->next;
    } else if (name == "label" || name == "speaker") {
      auto run = phrase(i, name);
      if (!run) return std::unexpected(std::move(run.error()));
      blocks.push_back(tei_paragraph(inline_sim_list(",", std::move(run->inlines), {std::string(name)})));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (name == "stage") {
      auto run = phrase(i, "stage");
      if (!run) return std::unexpected(std::move(run.error()));
      BlockList only;
      only.push_back(tei_paragraph(std::move(run->inlines)));
      blocks.push_back(tei_sim_block(":[", std::move(only)));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (one_of(name, {"salute", "signed", "dateline", "trailer"})) {
      auto run = phrase(i, name);
      if (!run) return std::unexpected(std::move(run.error()));
      // A dateline and a trailer share the last symbol.
      const std::string_view symbol = name == "salute" ? "-=" : name == "signed" ? "-_" : "-/";
      blocks.push_back(paragraph_with_inline_sim(symbol, std::move(run->inlines), std::nullopt));
      append(blocks, std::move(run->lifted));
      i = run->next;
    } else if (name == "epigraph") {
      auto epigraph = import_tei_epigraph(events, end, i + 1, context);
      if (!epigraph) return std::unexpected(std::move(epigraph.error()));
      blocks.push_back(std::move(epigraph->block));
      i = epigraph->next;
    } else if (name == "listPerson") {
      auto persons = import_tei_list_person(events, end, i + 1, context);
      if (!persons) return std::unexpected(std::move(persons.error()));
      append(blocks, std::move(persons->blocks));
      i = persons->next;
    } else if (one_of(name, {"opener", "closer", "postscript", "noteGrp"})) {
      // These wrappers leave no block. The depth is passed on unchanged, so a div inside keeps the
      // level it would have without the wrapper.
      auto inner = import_tei_blocks(events, end, i + 1, name, division_depth, context);
      if (!inner) return inner;
      append(blocks, std::move(inner->blocks));
      i = inner->next;
    } else if (name == "milestone") {
      // The milestone is alone in its paragraph, the shape is_milestone_paragraph looks for when a
      // division searches for its heading.
      if (auto m = tei_milestone_of(e)) blocks.push_back(tei_paragraph({std::move(*m)}));
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (name == "metamark") {
      // Only a mark whose function is "line" shows, as a row of stars. The element's content is
      // skipped in both cases.
      if (attr_value(e.attrs, "function") == "line")
        blocks.push_back(tei_paragraph(inline_sim_list("**", {text_inline(" * * * ")}, {})));
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (one_of(name, {"pb", "gap", "anchor", "delSpan", "addSpan"})) {
      i = tei_past_empty_pair(events, end, i);
    } else if (one_of(name, {"lb", "listBibl", "interpGrp", "desc", "space", "docAuthor"})) {
      auto next = tei_skip_element(events, i);
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (one_of(name, {"hi", "rs", "ref", "ptr", "del", "add", "seg", "num", "sic", "reg", "emph", "name",
                             "date", "abbr", "corr", "orig", "term", "bibl", "expan", "title", "choice", "foreign",
                             "orgName", "unclear", "persName", "soCalled", "supplied", "placeName", "mentioned"})) {
      // Begins at i and not after it, because the element is itself part of the run. Text and
      // phrases that follow it join the same paragraph.
      auto loose = read_loose_run(events, end, i, context);
      if (!loose) return std::unexpected(std::move(loose.error()));
      append(blocks, std::move(loose->blocks));
      i = loose->next;
    } else if (name == "table") {
      auto table = tei_table_block(events, end, i + 1, context);
      if (!table) return std::unexpected(std::move(table.error()));
      blocks.push_back(std::move(table->block));
      append(blocks, std::move(table->lifted));
      i = table->next;
    } else if (e.self_closing) {
      // An empty element without a branch of its own is passed here, ahead of the last branch,
      // which needs an end tag.
      ++i;
    } else {
      // Any other element (a group of speeches, a set, a wrapper) gives the
      // blocks of its content; one of text only, a paragraph of it.
      auto inner = import_tei_blocks(events, end, i + 1, name, division_depth, context);
      if (!inner) return inner;
      append(blocks, std::move(inner->blocks));
      i = inner->next;
    }
  }
  // Reached when the events end, or end is met, before the closing tag. The blocks read so far are
  // dropped and the error names the element.
  return tei_unterminated(closing);
}

}  // namespace nilvo::gemsu
