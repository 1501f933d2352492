// The TEI run loop's rows for phrases: highlighting, quotation and speech;
// names, dates, editorial phrases, choices and apparatus readings; pointers
// and notes; token and sentence annotation. And the small helpers the TEI
// readers share: bibliography identifiers, pointer lists, milestone numbers.

#include "gemsu/src/endo/endo.hpp"
#include "gemsu/src/endo/tei_unit.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// The quotation sim's symbol: two double quotes.
constexpr std::string_view tei_quotation = "\"\"";

// The content of the element whose start tag is at `i`, its lifted blocks
// moved into the run.
Result<TeiInlineRun> tei_content(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                 TeiImportContext& context) {
  // The lifted blocks move into the caller's run on success, so callers deal only with inner's
  // inlines and next and must not append inner's lifted list again. On an error the run is left
  // untouched.
  auto inner = import_tei_inlines(events, end, i + 1, events[i].name, context);
  if (inner) append_blocks(run.lifted, std::move(inner->lifted));
  return inner;
}

GemsuInline tei_diaphane(InlineList children) {
  return GemsuInline{GemsuInline::Diaphane{std::move(children), {}}};
}

// Read left to right, no ")" while none is open, and none open at the end.
bool tei_parentheses_balance(std::string_view text) {
  // Counting alone would not do: ")(" has one of each but fails at its first character, while
  // "(a)(b)" passes.
  std::size_t open = 0;
  for (char c : text) {
    if (c == '(') ++open;
    if (c == ')') {
      if (open == 0) return false;
      --open;
    }
  }
  return open == 0;
}

}  // namespace

// ---------------------------------------------------------------- small helpers

void collect_bibliography_ids(const XmlEventList& events, std::set<std::string, std::less<>>& ids) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent e = events[i];
    if (!e.opens("biblStruct") && !e.opens("bibl")) continue;
    // An element gives one identifier at most: `id` is looked at only when `xml:id` is absent.
    // Repeated identifiers fall together in the set.
    if (auto id = attr_value(e.attrs, "xml:id")) {
      ids.emplace(*id);
    } else if (auto plain = attr_value(e.attrs, "id")) {
      ids.emplace(*plain);
    }
  }
}

// Cuts the first character off each word without looking at it, so the caller has to know that it
// is a "#". "#a #b" gives "a" and "b", and a lone "#" gives nothing. The results are views, so the
// text must outlive them.
std::vector<std::string_view> pointer_words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view word : white_space_words(text))
    if (word.size() > 1) out.push_back(word.substr(1));
  return out;
}

// Only the ends are trimmed: "-1.5." gives "1.5", and a text made of marks alone gives an empty
// view.
std::string_view trim_number_marks(std::string_view text) {
  while (!text.empty() && (text.front() == '-' || text.front() == '.')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '-' || text.back() == '.')) text.remove_suffix(1);
  return text;
}

// Only the exact value "false" counts. An absent attribute compares unequal to it and adds
// nothing.
std::vector<std::string> said_modifier_genoses(std::span<const XmlAttribute> attrs) {
  std::vector<std::string> out;
  if (attr_value(attrs, "direct") == "false") out.push_back("indirect");
  if (attr_value(attrs, "aloud") == "false") out.push_back("thought");
  return out;
}

// `who` is kept whole as one mono, while `ana` gives one for each word: ana="#x #y" makes two.
InlineList aphanes_monos(std::span<const XmlAttribute> attrs) {
  InlineList out;
  if (const auto who = attr_value(attrs, "who")) out.push_back(make_mono("?:", *who));
  if (const auto ana = attr_value(attrs, "ana"))
    for (std::string_view token : white_space_words(*ana)) out.push_back(make_mono("?%", token));
  return out;
}

// ---------------------------------------------------------------- highlighting, quotation, speech

Result<std::size_t> tei_highlight_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                         TeiInlineRun& run, TeiImportContext& context) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  auto inner = tei_content(events, end, i, run, context);
  if (!inner) return std::unexpected(std::move(inner.error()));
  // Emphasis is the default and only `hi` can become strong. The value of `rend` must match in
  // full, so "bold italic" stays "/", and once `rend` is present `rendition` is not consulted.
  std::string_view symbol = "/";
  std::vector<std::string> genoses;
  if (e.name == "hi") {
    const auto rend = attr_value(e.attrs, "rend");
    if (rend == "b" || rend == "bold") symbol = "*";
    // Without `rend`, the simple scheme's bold (pandoc writes it) is strong too.
    if (!rend && attr_value(e.attrs, "rendition") == "simple:bold") symbol = "*";
  } else if (e.name == "foreign") {
    genoses.push_back("foreign");
    if (const auto lang = attr_value(e.attrs, "xml:lang")) genoses.push_back(lowercase_text(*lang));
  } else if (e.name == "title" || e.name == "term") {
    genoses.emplace_back(e.name);
  }
  append_inlines(run.inlines, inline_sim_list(symbol, std::move(inner->inlines), std::move(genoses)));
  return inner->next;
}

Result<std::size_t> tei_speech_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                      TeiImportContext& context) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  if (e.name == "quote") {
    bool verse = attr_value(e.attrs, "type") == "verse";
    if (!verse) {
      const std::size_t k = tei_past_blank(events, end, i + 1);
      // A quote without the verse type is still verse if the first thing after any blank text is a
      // line group, a speech or a line. The bound is tested first, since the quote may be the last
      // thing in the range.
      verse = k < end && (events[k].opens("lg") || events[k].opens("sp") || events[k].opens("l"));
    }
    auto inner = verse ? verse_quote_inlines(events, end, i + 1, context) : tei_content(events, end, i, run, context);
    if (!inner) return std::unexpected(std::move(inner.error()));
    // The two readers differ in who moves the lifted blocks: tei_content has already put them into
    // the run, while verse_quote_inlines leaves them in its own result. Appending them for prose
    // as well would be one move too many.
    if (verse) {
      append_blocks(run.lifted, std::move(inner->lifted));
    } else {
      trim_inline_run(inner->inlines);
    }
    append_inlines(run.inlines, inline_sim_list(tei_quotation, std::move(inner->inlines), {}));
    return inner->next;
  }
  auto inner = tei_content(events, end, i, run, context);
  if (!inner) return std::unexpected(std::move(inner.error()));
  if (e.name == "stage") {
    append_inlines(run.inlines, inline_sim_list(":(", std::move(inner->inlines), {}));
  } else if (e.name == "soCalled") {
    append_inlines(run.inlines, inline_sim_list(tei_quotation, std::move(inner->inlines), {}));
  } else {  // said, q
    std::vector<std::string> genoses;
    // A `said` always gets this genos, a `q` only when it names a speaker; a plain `q` is an
    // unmarked quotation.
    if (e.name == "said" || attr_value(e.attrs, "who")) genoses.push_back("said");
    for (std::string& g : said_modifier_genoses(e.attrs)) genoses.push_back(std::move(g));
    // The monos for speaker and analysis have to come ahead of the words they belong to.
    InlineList children = concat_inlines(aphanes_monos(e.attrs), std::move(inner->inlines));
    append_inlines(run.inlines, inline_sim_list(tei_quotation, std::move(children), std::move(genoses)));
  }
  return inner->next;
}

Result<TeiInlineRun> verse_quote_inlines(const XmlEventList& events, std::size_t end, std::size_t start,
                                         TeiImportContext& context) {
  // A quote inside a quote calls this function again, so the nesting is guarded.
  auto guard = tei_depth();
  if (!guard) return std::unexpected(std::move(guard.error()));
  TeiInlineRun out;
  auto separator = [&](std::string_view text) {
    // Nothing is put before the first piece, so two lines "a" and "b" read "a / b" with no leading
    // slash.
    if (!out.inlines.empty()) out.inlines.push_back(text_inline(std::string(text)));
  };
  auto unsupported = [&](const XmlEvent& e) { return tei_fail("unexpected " + e.written() + " in a verse quote"); };
  // The content of an element read by the run loop, from after its start tag.
  auto inner = [&](std::size_t i, std::string_view name) { return import_tei_inlines(events, end, i + 1, name, context); };
  std::size_t i = start;
  while (i < end) {
    const XmlEvent e = events[i];
    if (e.is_close()) {
      // Quotes nested in this one are consumed by the recursion below, so the first quote end tag
      // met here is this call's own.
      if (e.name == "quote") {
        out.next = i + 1;
        return out;
      }
      // Line groups and speeches are stepped into, so their end tags turn up in this loop. Other
      // elements are consumed together with theirs, which makes any further end tag an error.
      if (e.name != "lg" && e.name != "sp") return unsupported(e);
      ++i;
      continue;
    }
    if (e.is_text()) {
      const std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      // Blank text, such as the line breaks between `l` elements, adds neither a space nor a
      // separator.
      if (!blank(text)) {
        separator(" ");
        out.inlines.push_back(text_inline(std::string(trim_white_space(text))));
      }
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    if (one_of(name, {"lg", "sp"})) {
      ++i;
    } else if (e.self_closing && one_of(name, {"l", "quote", "bibl", "app", "note"})) {
      ++i;
    } else if (one_of(name, {"l", "speaker", "q", "bibl", "placeName"})) {
      auto run = inner(i, name);
      if (!run) return run;
      // A `q` belongs to the flow of the line: it is wrapped as a quotation of its own, and no
      // separator goes before it.
      if (name == "q") {
        append_blocks(out.lifted, std::move(run->lifted));
        trim_inline_run(run->inlines);
        append_inlines(out.inlines, inline_sim_list(tei_quotation, std::move(run->inlines), {}));
      } else {
        if (name == "l") trim_inline_run(run->inlines);
        // The separator is added after the content has been read but before it is appended, so it
        // falls between the pieces. Lines and speakers get a slash and a `bibl` a space on both
        // sides, while a `placeName` joins directly on to what precedes it.
        if (name == "l" || name == "speaker") separator(" / ");
        if (name == "bibl") separator(" ");
        append_inlines(out.inlines, std::move(run->inlines));
        if (name == "bibl") out.inlines.push_back(text_inline(" "));
        append_blocks(out.lifted, std::move(run->lifted));
      }
      i = run->next;
    } else if (name == "quote") {
      auto nested = verse_quote_inlines(events, end, i + 1, context);
      if (!nested) return nested;
      // Trimming takes off the outer spaces, such as the one a closing `bibl` leaves, before the
      // quotation is wrapped round the text.
      trim_inline_run(nested->inlines);
      separator(" / ");
      append_inlines(out.inlines, inline_sim_list(tei_quotation, std::move(nested->inlines), {}));
      append_blocks(out.lifted, std::move(nested->lifted));
      i = nested->next;
    } else if (name == "app") {
      auto reading = import_tei_app(events, end, i + 1, context);
      if (!reading) return reading;
      trim_inline_run(reading->inlines);
      // An apparatus entry without a lemma gives no inlines, and then no stray space is added for
      // it either.
      if (!out.inlines.empty() && !reading->inlines.empty()) out.inlines.push_back(text_inline(" "));
      append_inlines(out.inlines, std::move(reading->inlines));
      append_blocks(out.lifted, std::move(reading->lifted));
      i = reading->next;
    } else if (name == "milestone") {
      std::optional<GemsuInline> milestone = tei_milestone_of(e);
      // A milestone that yields no node still leaves a space, so the words on its two sides do not
      // run together.
      out.inlines.push_back(milestone ? std::move(*milestone) : text_inline(" "));
      i = tei_past_empty_pair(events, end, i);
    } else if (name == "gap") {
      out.inlines.push_back(text_inline("\u2026"));
      i = tei_past_empty_pair(events, end, i);
    } else if (name == "pb") {
      i = tei_past_empty_pair(events, end, i);
    } else if (name == "note") {
      // Notes inside a verse quote are dropped unread, so they take no number from the note
      // counter.
      auto next = find_matching_end(events, i + 1, "note");
      if (!next) return std::unexpected(std::move(next.error()));
      i = *next;
    } else if (e.self_closing) {
      ++i;
    } else {
      // Any other element is its content, the phrases in it kept.
      auto run = inner(i, name);
      if (!run) return run;
      trim_inline_run(run->inlines);
      // An element that turns out empty after trimming adds no separator, which avoids doubled
      // spaces.
      if (!run->inlines.empty()) separator(" ");
      append_inlines(out.inlines, std::move(run->inlines));
      append_blocks(out.lifted, std::move(run->lifted));
      i = run->next;
    }
  }
  return tei_fail("unterminated verse <quote>");
}

// ---------------------------------------------------------------- names, editorial phrases, choices, apparatus

Result<std::size_t> tei_name_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                    TeiImportContext& context) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  auto annotation = tei_name_annotation(e.name, e.attrs);
  auto inner = tei_content(events, end, i, run, context);
  if (!inner) return std::unexpected(std::move(inner.error()));
  // Without an annotation the content is spliced in plain, so the words of the name are kept even
  // when nothing is known about it.
  if (annotation) {
    InlineList children = concat_inlines(std::move(annotation->monos), std::move(inner->inlines));
    append_inlines(run.inlines, inline_sim_list(",", std::move(children), {std::move(annotation->genos)}));
  } else {
    append_inlines(run.inlines, std::move(inner->inlines));
  }
  return inner->next;
}

Result<std::size_t> tei_editorial_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                         TeiInlineRun& run, TeiImportContext& context) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  auto inner = tei_content(events, end, i, run, context);
  if (!inner) return std::unexpected(std::move(inner.error()));
  // The element's own name serves as the genos, so what is written in an `add` element becomes a
  // "," sim marked "add".
  append_inlines(run.inlines, inline_sim_list(",", std::move(inner->inlines), {std::string(e.name)}));
  return inner->next;
}

Result<std::size_t> tei_choice_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                      TeiImportContext& context) {
  if (events[i].self_closing) return i + 1;
  // Children are sorted into two readings: `reg`, `corr` and `expan` are editorial, any other
  // element is transmitted. From a `sic` "teh" and a `corr` "the" comes one diaphane: the mono
  // "?~" with "teh", followed by "the".
  InlineList transmitted;
  InlineList editorial;
  for (std::size_t k = i + 1; k < end;) {
    const XmlEvent e = events[k];
    const bool form = e.is_open() && one_of(e.name, {"reg", "corr", "expan"});
    // Any other child (a seg, an unclear reading) is a transmitted reading.
    const bool reading = e.is_open() && !form;
    if ((reading || form) && e.self_closing) {
      ++k;
      continue;
    }
    if (reading || form) {
      // The choice's lifted blocks are dropped with the readings.
      auto inner = import_tei_inlines(events, end, k + 1, e.name, context);
      if (!inner) return std::unexpected(std::move(inner.error()));
      // The first of each kind is the one read.
      if (InlineList& side = reading ? transmitted : editorial; side.empty()) side = std::move(inner->inlines);
      k = inner->next;
      continue;
    }
    if (e.is_text() && blank(e.text)) {
      ++k;
      continue;
    }
    if (e.is_text()) {
      // Loose text stands for the transmitted reading where none is written.
      if (transmitted.empty()) transmitted.push_back(text_inline(collapse_whitespace(unescape_xml_entities(e.text))));
      ++k;
      continue;
    }
    // Start tags and text have all continued above, so only an end tag reaches this line, and only
    // the choice's own is accepted.
    if (!e.closes("choice")) return tei_fail("unexpected " + e.written() + " in <choice>");
    // With no editorial form to set against it, the transmitted reading goes in as ordinary
    // inlines, its markup kept.
    if (editorial.empty()) {
      append_inlines(run.inlines, std::move(transmitted));
      return k + 1;
    }
    // The mono takes a string, so markup inside the transmitted reading is flattened to its words,
    // with single spaces between them.
    std::string plain;
    plain_inline_text(transmitted, plain);
    const std::string text = join_texts(white_space_words(plain), " ");
    // A transmitted reading that is empty or has unbalanced parentheses, such as "(ab", is left
    // out, and the editorial form stands alone without a diaphane.
    if (!text.empty() && tei_parentheses_balance(text)) {
      InlineList children;
      children.push_back(make_monosim("?~", text));
      append_inlines(children, std::move(editorial));
      run.inlines.push_back(tei_diaphane(std::move(children)));
    } else {
      append_inlines(run.inlines, std::move(editorial));
    }
    return k + 1;
  }
  return tei_unterminated("choice");
}

Result<TeiInlineRun> import_tei_app(const XmlEventList& events, std::size_t end, std::size_t start,
                                    TeiImportContext& context) {
  TeiInlineRun out;
  for (std::size_t i = start; i < end;) {
    const XmlEvent e = events[i];
    if (e.closes("app")) {
      out.next = i + 1;
      return out;
    }
    // A `rdgGrp` is stepped into so that a lemma inside the group is found; its end tag then
    // passes through this same test.
    if (!e.is_open() || e.self_closing || e.name == "rdgGrp") {
      ++i;
      continue;
    }
    // Several lemmas are joined in order. An entry with none still succeeds, with an empty run
    // whose next lies past the end tag.
    if (e.name == "lem") {
      auto lemma = import_tei_inlines(events, end, i + 1, "lem", context);
      if (!lemma) return lemma;
      append_inlines(out.inlines, std::move(lemma->inlines));
      append_blocks(out.lifted, std::move(lemma->lifted));
      i = lemma->next;
      continue;
    }
    // Other readings are passed whole and unread, so notes inside them take no numbers.
    auto next = find_matching_end(events, i + 1, e.name);
    if (!next) return std::unexpected(std::move(next.error()));
    i = *next;
  }
  return tei_unterminated("app");
}

Result<std::size_t> tei_app_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                   TeiImportContext& context) {
  if (events[i].self_closing) return i + 1;
  // This goes past tei_content, so the lifted blocks have to be moved into the run here.
  auto entry = import_tei_app(events, end, i + 1, context);
  if (!entry) return std::unexpected(std::move(entry.error()));
  append_inlines(run.inlines, std::move(entry->inlines));
  append_blocks(run.lifted, std::move(entry->lifted));
  return entry->next;
}

// ---------------------------------------------------------------- pointers and notes

Result<std::size_t> tei_pointer_phrase(const XmlEventList& events, std::size_t end, std::size_t i,
                                       TeiInlineRun& run, TeiImportContext& context) {
  const XmlEvent e = events[i];
  const std::string_view target = attr_value(e.attrs, "target").value_or("");
  const std::vector<std::string_view> tokens = white_space_words(target);
  // A target is internal only if it has at least one word and all its words begin with "#". A
  // mixed one such as "#a b.xml" takes the external path as a whole. This test is also what lets
  // pointer_words cut the first character unseen.
  bool internal = !tokens.empty();
  for (std::string_view token : tokens) internal = internal && token.starts_with('#');
  const std::vector<std::string_view> targets = internal ? pointer_words(target) : std::vector<std::string_view>{};

  if (internal) {
    // A pointer just before its own note is dropped: the note's callout marks the place.
    std::size_t after = i + 1;
    if (!e.self_closing) {
      while (after < end && !events[after].closes(e.name)) ++after;
      ++after;
    }
    // Only blank text may stand between the pointer and its note. The index returned is that of
    // the note itself, so the note is read next: a `ref` to "#n1" right before the note "n1"
    // vanishes together with its words.
    const std::size_t k = tei_past_blank(events, end, after);
    if (k < end && events[k].opens("note")) {
      const auto id = attr_value(events[k].attrs, "xml:id");
      for (std::string_view t : targets)
        if (id && *id == t) return k;
    }
  }
  TeiInlineRun inner;
  inner.next = i + 1;
  if (!e.self_closing) {
    // Read only after the test above. Reading earlier would already have lifted blocks and counted
    // notes for a pointer that is then dropped.
    auto read = tei_content(events, end, i, run, context);
    if (!read) return std::unexpected(std::move(read.error()));
    inner = std::move(*read);
  }

  if (internal) {
    const bool bibr = attr_value(e.attrs, "type") == "bibr";
    // The type "bibr" or a single known identifier makes the whole pointer bibliographic, whatever
    // its other targets are. The identifiers must be in the context by now, which
    // import_tei_document sees to.
    bool bibliographic = bibr;
    InlineList monos;
    for (std::string_view t : targets) {
      bibliographic = bibliographic || context.bibliography_ids.contains(t);
      monos.push_back(pointer_mono(bibr, context.bibliography_ids, t));
    }
    if (bibliographic && !inner.inlines.empty()) {
      run.inlines.push_back(tei_diaphane(concat_inlines(std::move(monos), std::move(inner.inlines))));
    } else if (bibliographic) {
      // A citation without words is its monos alone; there is no text for a diaphane to hold.
      append_inlines(run.inlines, std::move(monos));
    } else if (monos.empty()) {
      // Reached when the target was nothing but "#": it counts as internal yet names nothing, so
      // only the words remain.
      append_inlines(run.inlines, std::move(inner.inlines));
    } else {
      // The targets with the pointer's words, which alone are text (a `ptr` has none).
      run.inlines.push_back(tei_diaphane(concat_inlines(std::move(monos), std::move(inner.inlines))));
    }
    return inner.next;
  }
  // External targets stay text: nothing is fetched.
  if (target.empty()) {
    append_inlines(run.inlines, std::move(inner.inlines));
  } else if (target.find_first_of(":/#") != std::string_view::npos) {
    // A colon, slash or "#" marks the target as an address. With the words "see here" and the
    // target "a.xml#p1" the text reads "see here (a.xml#p1)", the target as a link; without words
    // the link stands alone.
    if (!inner.inlines.empty()) {
      append_inlines(run.inlines, std::move(inner.inlines));
      run.inlines.push_back(text_inline(" ("));
      run.inlines.push_back(link_inline(target));
      run.inlines.push_back(text_inline(")"));
    } else {
      run.inlines.push_back(link_inline(target));
    }
  } else {
    // A bare word as target, such as "ch2", is no address, so it is kept as a mono in a sim marked
    // "ref", ahead of the pointer's words.
    InlineList children;
    children.push_back(make_mono("?>", target));
    append_inlines(children, std::move(inner.inlines));
    append_inlines(run.inlines, inline_sim_list(",", std::move(children), {"ref"}));
  }
  return inner.next;
}

Result<std::size_t> tei_note_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                    TeiImportContext& context) {
  if (events[i].self_closing) return i + 1;
  const std::uint64_t before = context.note_counter;
  auto note = tei_footnote(events, end, i, context);
  if (!note) return std::unexpected(std::move(note.error()));
  // True as long as each block is a paragraph without inlines, and so also for a note with no
  // blocks at all. A block of another kind counts as content.
  bool empty = true;
  for (const GemsuBlock& b : std::get<GemsuBlock::Simmere>(note->footnote.node).grammata) {
    const auto* p = std::get_if<GemsuBlock::Paragraph>(&b.node);
    empty = empty && p != nullptr && p->inlines.empty();
  }
  if (empty) {
    // The label is not used up.
    context.note_counter = before;
    return note->next;
  }
  // The callout stays in the line where the note stood, while the footnote travels in the lifted
  // blocks for a caller to place.
  run.inlines.push_back(std::move(note->callout));
  run.lifted.push_back(std::move(note->footnote));
  return note->next;
}

// ---------------------------------------------------------------- tokens and sentences

Result<std::size_t> tei_token_phrase(const XmlEventList& events, std::size_t end, std::size_t i, TeiInlineRun& run,
                                     TeiImportContext& context) {
  const XmlEvent e = events[i];
  if (e.self_closing) return i + 1;
  // The content is read before the sentence gets its number, so an unnamed sentence nested in
  // another takes the lower one.
  auto inner = tei_content(events, end, i, run, context);
  if (!inner) return std::unexpected(std::move(inner.error()));
  InlineList monos;
  if (e.name == "s") {
    std::string id;
    if (const auto xml_id = attr_value(e.attrs, "xml:id")) {
      // `xml:id` goes before `n`, even if its slug comes out empty; then the counter supplies the
      // identifier and `n` is not tried.
      id = slug_from_text(*xml_id);
    } else if (const auto n = attr_value(e.attrs, "n")) {
      id = slug_from_text(*n);
    }
    // Only sentences without a usable identifier move the counter on, so in a fresh import the
    // first of them is "1" however many named ones precede it.
    if (id.empty()) id = std::to_string(++tei_sentence_counter());
    monos.push_back(make_monosim("!.", id));
  } else {
    if (const auto lemma = attr_value(e.attrs, "lemma")) monos.push_back(make_mono("!=", *lemma));
    auto pos = attr_value(e.attrs, "pos");
    // `type` stands in for the part of speech only when `pos` is absent; an empty `pos` still
    // wins.
    if (!pos) pos = attr_value(e.attrs, "type");
    if (pos) monos.push_back(make_mono("!/", *pos));
    if (const auto msd = attr_value(e.attrs, "msd")) {
      std::string features(*msd);
      // The features are joined with commas in the mono: "Case=Nom|Number=Sing" becomes
      // "Case=Nom,Number=Sing".
      for (char& c : features)
        if (c == '|') c = ',';
      monos.push_back(make_mono("!%", features));
    }
  }
  if (const auto ana = attr_value(e.attrs, "ana"))
    for (std::string_view token : white_space_words(*ana)) monos.push_back(make_mono("?%", token));
  // The diaphane is made even without monos, so a bare token keeps its bounds in the tree.
  run.inlines.push_back(tei_diaphane(concat_inlines(std::move(monos), std::move(inner->inlines))));
  return inner->next;
}

}  // namespace nilvo::gemsu
