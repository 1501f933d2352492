// The corpus model into the gemsu tree, and the steps the corpus importers
// share over the event list.

#include "gemsu/src/epimerismos/epimerismos.hpp"

#include "nilvo-base/src/text/text.hpp"

#include <algorithm>

namespace nilvo::gemsu {

namespace {

using Corpus = CorpusDocument;


GemsuInline corpus_monosim(std::string_view symbol, std::string&& value) {
  return GemsuInline{GemsuInline::Monosim{std::string(symbol), std::move(value), Episim{}}};
}

// Moves the value out only when it qualifies. An unset, empty or unsuitable value adds nothing to
// the output, and no error is raised.
void corpus_push_monosim(InlineList& out, std::string_view symbol, std::optional<std::string>& value) {
  if (qualifies_as_parameter(value)) out.push_back(corpus_monosim(symbol, std::move(*value)));
}

// Taken by value, so the token's analyses go as soon as it is written.
GemsuInline corpus_token_inline(Corpus::Token token) {
  // Reserved exactly: a corpus has a diaphane per token, and growth by doubling leaves a quarter unused.
  std::size_t values = 1;
  // Counts with the same test and the same six fields as the pushes below, so the two must change
  // together. The initial 1 is for the form: one analysis with a lemma and a part of speech
  // reserves 3.
  for (const Corpus::Analysis& a : token.analyses)
    for (const auto* value : {&a.lemma, &a.part_of_speech, &a.features, &a.semantic_class, &a.head, &a.relation})
      values += qualifies_as_parameter(*value) ? 1 : 0;
  InlineList content;
  content.reserve(values);
  for (Corpus::Analysis& a : token.analyses) {
    // The order is fixed within an analysis and starts anew with the next: two analyses of lemma
    // and part of speech give "!=", "!/", "!=", "!/", and the form comes last.
    corpus_push_monosim(content, "!=", a.lemma);
    corpus_push_monosim(content, "!/", a.part_of_speech);
    corpus_push_monosim(content, "!%", a.features);
    corpus_push_monosim(content, "!&", a.semantic_class);
    corpus_push_monosim(content, "!>", a.head);
    corpus_push_monosim(content, "!-", a.relation);
  }
  // Analysed or named: a diaphane (empty when it has neither values nor form).
  if (!content.empty() || token.onym) {
    if (!token.form.empty()) content.push_back(text_inline(std::move(token.form)));
    return GemsuInline{GemsuInline::Diaphane{std::move(content), Episim{std::move(token.onym), {}}}};
  }
  // Also reached by a token whose analyses hold no qualifying value: it is written as plain text.
  return text_inline(std::move(token.form));
}

// Taken by value: the sentence's items go as soon as it is written.
GemsuInline corpus_sentence_inline(Corpus::Sentence sentence, std::uint64_t number) {
  InlineList content;
  content.reserve(sentence.items.size() + 1);
  // The sentence's own id comes first when it can stand as a parameter, else its running number;
  // the extra place reserved above is for this entry.
  content.push_back(corpus_monosim(
      "!.", qualifies_as_parameter(sentence.id) ? std::move(*sentence.id) : std::to_string(number)));
  for (Corpus::SentenceItem& item : sentence.items) {
    if (auto* text = std::get_if<Corpus::Text>(&item)) {
      content.push_back(text_inline(std::move(text->text)));
    } else if (auto* milestone = std::get_if<Corpus::Milestone>(&item)) {
      content.push_back(
          GemsuInline{GemsuInline::Milestone{std::move(milestone->scheme), std::move(milestone->value), Episim{}}});
    } else {
      // Whatever is neither text nor milestone is taken to be a token; a further alternative in
      // the variant would make std::get throw here.
      content.push_back(corpus_token_inline(std::move(std::get<Corpus::Token>(item))));
    }
  }
  return GemsuInline{GemsuInline::Diaphane{std::move(content), Episim{}}};
}

}  // namespace

// Takes the index of the title's start tag, not the one after it. A self-closing title gives empty
// text and the next index, since there is no end tag to collect up to.
CollectedText title_text_at(const XmlEventList& events, std::size_t title) {
  if (title < events.size() && events[title].self_closing) return CollectedText{{}, title + 1};
  return collect_text_until(events, title + 1, "title");
}

// Keeps the items free of empty texts and of two texts in a row: "a" and then "b" leave one item
// "ab".
void push_text_piece(std::vector<CorpusDocument::SentenceItem>& items, std::string_view text) {
  if (text.empty()) return;
  if (!items.empty())
    if (auto* last = std::get_if<CorpusDocument::Text>(&items.back())) {
      last->text += text;
      return;
    }
  items.emplace_back(CorpusDocument::Text{std::string(text)});
}

// A value qualifies when it is not empty, has no white space but plain spaces, and its parentheses
// balance. "a (b) c" passes; "a)(b" fails at the ")", which closes nothing; "(a" fails at the end
// with one still open.
bool qualifies_as_parameter(const std::optional<std::string>& value) noexcept {
  if (!value || value->empty()) return false;
  std::size_t open = 0;
  const std::string_view text = *value;
  for (std::size_t at = 0; at < text.size();) {
    // Moves the position past the code point it reads, which is why the loop header has no step.
    const char32_t c = next_code_point(text, at);
    if (c != U' ' && is_white_space(c)) return false;
    if (c == U'(') {
      ++open;
    } else if (c == U')') {
      if (open == 0) return false;
      --open;
    }
  }
  return open == 0;
}

GemsuBlock corpus_sim_paragraph(std::string_view symbol, std::string text) {
  return paragraph_with_inline_sim(symbol, {text_inline(std::move(text))}, std::nullopt);
}

void attach_block(SectionStack& sections, BlockList& top, GemsuBlock block) {
  sections.container(top).push_back(std::move(block));
}

// Empties the corpus as it goes: strings, paragraphs and sentences are moved into the tree, so the
// argument holds nothing useful afterwards.
GemsuDocument write_corpus_document(CorpusDocument&& corpus) {
  GemsuDocument document{"vendasorik", {}, std::nullopt};
  BlockList& top = document.blocks;
  if (corpus.title) top.push_back(corpus_sim_paragraph("=", std::move(*corpus.title)));
  if (corpus.author) top.push_back(corpus_sim_paragraph("=:", std::move(*corpus.author)));
  SectionStack sections;
  // Runs through the whole document without a restart at paragraphs or headings, and counts
  // sentences that have an id too: none, "x", none are written as 1, x, 3.
  std::uint64_t sentences = 0;
  for (CorpusDocument::BodyItem& item : corpus.body) {
    if (auto* heading = std::get_if<CorpusDocument::Heading>(&item)) {
      // A level out of range is drawn to the nearest end, so 0 becomes 1. The same clamped level
      // then picks the symbol and the place in the stack.
      const std::size_t level = std::clamp<std::size_t>(heading->level, 1, max_corpus_heading_level);
      // Must come before the new section is opened, so that the new one stands after its equals
      // and not inside them.
      sections.close_from(level, top);
      GemsuBlock::Simmere section;
      section.symbol = std::string(section_heading_sigil(level));
      section.lemma.push_back(text_inline(std::move(heading->text)));
      sections.open(level, GemsuBlock{std::move(section)});
      continue;
    }
    // Moved out, so each paragraph of the corpus is freed once its tree is made.
    CorpusDocument::Paragraph paragraph = std::move(std::get<CorpusDocument::Paragraph>(item));
    InlineList inlines;
    inlines.reserve(paragraph.items.size());
    for (CorpusDocument::ParagraphItem& part : paragraph.items) {
      // The paragraph's items are text or sentences; the latter take the next number in reading
      // order.
      if (auto* text = std::get_if<CorpusDocument::Text>(&part))
        inlines.push_back(text_inline(std::move(text->text)));
      else
        inlines.push_back(corpus_sentence_inline(std::move(std::get<CorpusDocument::Sentence>(part)), ++sentences));
    }
    attach_block(sections, top, GemsuBlock{GemsuBlock::Paragraph{std::move(inlines)}});
  }
  // Needed before the return: sections still open are held by the stack and reach the document
  // only when closed.
  sections.close_all(top);
  return document;
}

namespace {

// Takes the parse result by value so that it can let it go early. A failed parse returns its error
// without calling the reader.
Result<GemsuDocument> write_events(Result<XmlEventList> parsed, CorpusReader read) {
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Result<CorpusDocument> corpus = read(*parsed);
  // The corpus owns its strings, so the event list is dropped here, before the tree is built, and
  // the two are not in memory together. The reader must not keep views into the events.
  parsed = XmlEventList();
  if (!corpus) return std::unexpected(std::move(corpus.error()));
  return write_corpus_document(std::move(*corpus));
}

}  // namespace

// For text the caller keeps; import_corpus_owned hands the string itself to the parser. Both then
// take the same path through write_events.
Result<GemsuDocument> import_corpus_text(std::string_view text, CorpusReader read) {
  return write_events(parse_xml_tree(text), read);
}

Result<GemsuDocument> import_corpus_owned(std::string&& text, CorpusReader read) {
  return write_events(parse_xml_tree_owned(std::move(text)), read);
}

}  // namespace nilvo::gemsu
