// Russian National Corpus texts: paragraphs "p" of sentences "se" of words
// "w", each word with its analyses "ana", and the title and author from
// "meta" or "title".

#include "gemsu/src/epimerismos/epimerismos.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

using Corpus = CorpusDocument;

// "S,f,inan=sg,nom": the part of speech before the first "," or "=", the
// features after a "," or from a "=" on.
void rnc_split_grammemes(std::string_view gr, Corpus::Analysis& analysis) {
  // With "S,f,inan=sg,nom" the first separator is the "," at 1, so the part of speech is "S" and
  // the features are "f,inan=sg,nom". With "V=sg" it is the "=" at 1, which stays with the
  // features: "V" and "=sg".
  const std::size_t cut = gr.find_first_of(",=");
  if (cut == std::string_view::npos) {
    // Without a separator the whole value is the part of speech; an empty value leaves both fields
    // unset.
    if (!gr.empty()) analysis.part_of_speech = std::string(gr);
    return;
  }
  // A value that starts with a separator has no part of speech, so the field stays unset rather
  // than holding an empty string.
  if (cut > 0) analysis.part_of_speech = std::string(gr.substr(0, cut));
  const std::string_view features = gr[cut] == ',' ? gr.substr(cut + 1) : gr.substr(cut);
  if (!features.empty()) analysis.features = std::string(features);
}

// Each attribute is optional, and a missing one leaves its field unset. The words of "sem" are
// joined by "_", so "r:concr t:hum" becomes the single value "r:concr_t:hum".
Corpus::Analysis rnc_analysis(std::span<const XmlAttribute> attrs) {
  Corpus::Analysis analysis;
  if (const auto lex = attr_value(attrs, "lex")) analysis.lemma = std::string(*lex);
  if (const auto gr = attr_value(attrs, "gr")) rnc_split_grammemes(*gr, analysis);
  if (const auto sem = attr_value(attrs, "sem")) analysis.semantic_class = join_texts(white_space_words(*sem), "_");
  return analysis;
}

// A word from after its start tag; the index after its end tag.
std::size_t rnc_read_word(const XmlEventList& events, std::size_t i, Corpus::Token& token) {
  // The form is gathered from all text up to the end tag, before, inside and after the analyses,
  // because the corpus may put the word's letters on either side of an "ana".
  std::string buffer;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("w")) {
      ++i;
      break;
    }
    if (e.is_text()) {
      buffer += unescape_xml_entities(e.text);
      ++i;
    } else if (e.opens("ana")) {
      token.analyses.push_back(rnc_analysis(e.attrs));
      // A self-closing "ana" has no content, and collecting up to an end tag from here would
      // swallow the events that follow it.
      if (e.self_closing) {
        ++i;
        continue;
      }
      CollectedText inner = collect_text_until(events, i + 1, "ana");
      buffer += inner.text;
      i = inner.next;
    } else {
      // Other tags are stepped over one event at a time, so text inside them still reaches the
      // form.
      ++i;
    }
  }
  // White space is collapsed once over the joined pieces, so a run split between two of them
  // shrinks too. This also runs when the events end before the word's end tag.
  token.form = collapse_whitespace(buffer);
  return i;
}

// A sentence from after its start tag; the index after its end tag.
std::size_t rnc_read_sentence(const XmlEventList& events, std::size_t i, Corpus::Sentence& sentence) {
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("se")) return i + 1;
    if (e.is_text()) {
      // Goes through push_text_piece, so neighbouring pieces become one text item and empty ones
      // add none.
      push_text_piece(sentence.items, collapse_whitespace(unescape_xml_entities(e.text)));
      ++i;
    } else if (e.opens("w") && !e.self_closing) {
      // A self-closing "w" does not get here: it is stepped over below and yields no token.
      Corpus::Token token;
      i = rnc_read_word(events, i + 1, token);
      sentence.items.emplace_back(std::move(token));
    } else {
      ++i;
    }
  }
  // Without an end tag the index is the size of the list, which ends the callers' loops as well.
  return i;
}

// A sentence is not blank text even when it has no items, so trimming a paragraph's end stops at
// it.
bool rnc_blank_text(const Corpus::ParagraphItem& item) {
  const auto* text = std::get_if<Corpus::Text>(&item);
  return text != nullptr && blank(text->text);
}

// A paragraph from after its start tag; the index after its end tag.
std::size_t rnc_read_paragraph(const XmlEventList& events, std::size_t i, Corpus& corpus) {
  Corpus::Paragraph paragraph;
  std::vector<Corpus::ParagraphItem>& items = paragraph.items;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("p")) {
      ++i;
      break;
    }
    if (e.is_text()) {
      std::string text = collapse_whitespace(unescape_xml_entities(e.text));
      ++i;
      // Blank text before the first item is dropped, so a paragraph does not start with the
      // indentation of its source.
      if (items.empty() && blank(text)) continue;
      if (!items.empty())
        if (auto* last = std::get_if<Corpus::Text>(&items.back())) {
          // Text after text is appended, so two text items do not stand side by side in a
          // paragraph.
          last->text += text;
          continue;
        }
      // Blank text after a sentence is kept as one space, which separates it from the next: a
      // sentence, a line break and a sentence give three items, the middle one " ".
      items.emplace_back(Corpus::Text{blank(text) ? std::string(" ") : std::move(text)});
    } else if (e.opens("se")) {
      Corpus::Sentence sentence;
      // A self-closing sentence is still added, with no items, and the writer numbers it like the
      // others.
      i = e.self_closing ? i + 1 : rnc_read_sentence(events, i + 1, sentence);
      items.emplace_back(std::move(sentence));
    } else {
      ++i;
    }
  }
  while (!items.empty() && rnc_blank_text(items.back())) items.pop_back();
  // The space kept after the last sentence has been trimmed by now; a paragraph left with no items
  // is not added to the body.
  if (!items.empty()) corpus.body.emplace_back(std::move(paragraph));
  return i;
}

}  // namespace

// Containers that are not named here are entered, not skipped, so paragraphs are found at whatever
// depth they stand.
Result<CorpusDocument> read_rnc_corpus(const XmlEventList& events) {
  Corpus corpus;
  std::size_t i = 0;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (!e.is_open()) {
      ++i;
    } else if (e.name == "p") {
      i = e.self_closing ? i + 1 : rnc_read_paragraph(events, i + 1, corpus);
    } else if (e.name == "meta") {
      const auto name = attr_value(e.attrs, "name");
      const auto content = attr_value(e.attrs, "content");
      // Both names looked for have six letters, so the size rules out other "meta" names before
      // the comparisons.
      if (name && content && name->size() == 6) {
        if (*name == "author" && !corpus.author) corpus.author = std::string(*content);
        // "header" and the title element fill the same field, and the first to set it in document
        // order wins.
        if (*name == "header" && !corpus.title) corpus.title = std::string(*content);
      }
      ++i;
    } else if (e.name == "title") {
      CollectedText read = e.self_closing ? CollectedText{{}, i + 1} : collect_text_until(events, i + 1, "title");
      const std::string collapsed = collapse_whitespace(read.text);
      const std::string_view trimmed = trim_white_space(collapsed);
      // An empty title element does not take the place, so a later title or "header" can still
      // fill it. The trimmed view points into the collapsed string, hence the copy.
      if (!corpus.title && !trimmed.empty()) corpus.title = std::string(trimmed);
      i = read.next;
    } else {
      ++i;
    }
  }
  return corpus;
}

Result<GemsuDocument> import_rnc(std::string_view text) { return import_corpus_text(text, read_rnc_corpus); }

}  // namespace nilvo::gemsu
