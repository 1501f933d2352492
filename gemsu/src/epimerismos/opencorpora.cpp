// OpenCorpora files: texts of paragraphs of sentences, each with its source
// text and its tokens, each token with its lemma variants and grammemes; the
// spaces between tokens come back from the source.

#include "gemsu/src/epimerismos/epimerismos.hpp"

namespace nilvo::gemsu {

namespace {

using Corpus = CorpusDocument;

// One "l" from after its start tag; the index after its end tag.
std::size_t opencorpora_read_variant(const XmlEventList& events, std::size_t i, Corpus::Analysis& analysis) {
  // These views point into the event list, which outlives the call; what is kept is copied into
  // strings before the return.
  std::vector<std::string_view> grammemes;
  while (i < events.size()) {
    const XmlEvent e = events[i++];
    if (e.closes("l")) break;
    if (e.opens("g"))
      if (const auto v = attr_value(e.attrs, "v")) grammemes.push_back(*v);
  }
  // The order of the "g" elements decides their role: the first is the part of speech and the rest
  // are features. NOUN, anim, masc gives "NOUN" and "anim,masc"; a lone NOUN leaves the features
  // absent.
  if (!grammemes.empty()) analysis.part_of_speech = std::string(grammemes.front());
  if (grammemes.size() >= 2)
    analysis.features = join_texts(std::span<const std::string_view>(grammemes).subspan(1), ",");
  return i;
}

// One token from its start event; the index to go on from.
std::size_t opencorpora_read_token(const XmlEventList& events, std::size_t at, Corpus::Token& token) {
  const XmlEvent start = events[at];
  token.form = std::string(attr_value(start.attrs, "text").value_or(""));
  std::size_t i = at + 1;
  if (start.self_closing) return i;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("token")) return i + 1;
    // Other events are stepped over singly, not skipped as whole elements, so an "l" is found at
    // whatever depth it sits within the token.
    if (!e.opens("l")) {
      ++i;
      continue;
    }
    Corpus::Analysis analysis;
    if (const auto t = attr_value(e.attrs, "t")) analysis.lemma = std::string(*t);
    // A self-closing "l" has no end event of its own; reading on for one would swallow the next
    // variant.
    i = e.self_closing ? i + 1 : opencorpora_read_variant(events, i + 1, analysis);
    token.analyses.push_back(std::move(analysis));
  }
  return i;
}

// One sentence from its start event, pushed onto the paragraph.
std::size_t opencorpora_read_sentence(const XmlEventList& events, std::size_t at, Corpus::Paragraph& paragraph) {
  const XmlEvent start = events[at];
  Corpus::Sentence sentence;
  if (const auto id = attr_value(start.attrs, "id")) sentence.id = std::string(*id);
  std::string source;
  std::vector<Corpus::Token> tokens;
  std::size_t i = at + 1;
  while (!start.self_closing && i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("sentence")) {
      ++i;
      break;
    }
    if (e.opens("token")) {
      // The new element's reference is used only during this call, before the vector can grow
      // again.
      i = opencorpora_read_token(events, i, tokens.emplace_back());
    } else if (e.opens("source")) {
      CollectedText text = e.self_closing ? CollectedText{{}, i + 1} : collect_text_until(events, i + 1, "source");
      source = std::move(text.text);
      i = text.next;
    } else {
      ++i;
    }
  }
  if (!paragraph.items.empty()) paragraph.items.emplace_back(Corpus::Text{" "});
  // Alignment waits for the end of the sentence, so "source" may stand before or after the tokens.
  sentence.items = align_tokens_to_source(source, std::move(tokens));
  paragraph.items.emplace_back(std::move(sentence));
  return i;
}

}  // namespace

// With source "No, no." and tokens "No" "," "no" ".", the position runs 0, 2, 3, 6, 7 and the only
// gap with text is the space before the second "no". The position never passes the end of the
// source, which keeps each substr valid. A token not found is still emitted, and the source text
// it should have matched comes out later as plain text.
std::vector<CorpusDocument::SentenceItem> align_tokens_to_source(std::string_view source,
                                                                 std::vector<CorpusDocument::Token> tokens) {
  std::vector<CorpusDocument::SentenceItem> items;
  items.reserve(tokens.size() * 2 + 1);
  std::size_t position = 0;
  for (CorpusDocument::Token& token : tokens) {
    const std::size_t found = source.find(token.form, position);
    if (found != std::string_view::npos) {
      push_text_piece(items, source.substr(position, found - position));
      // The form's size is read before the token is moved away below.
      position = found + token.form.size();
    }
    items.emplace_back(std::move(token));
  }
  push_text_piece(items, source.substr(position));
  return items;
}

Result<CorpusDocument> read_opencorpora_corpus(const XmlEventList& events) {
  Corpus corpus;
  std::size_t i = 0;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.opens("text")) {
      // The first non-empty name becomes the title. Only the start event is consumed, so the
      // paragraphs inside, and those of nested texts, are still met by this loop.
      if (const auto name = attr_value(e.attrs, "name"); name && !name->empty() && !corpus.title)
        corpus.title = std::string(*name);
      ++i;
    } else if (e.opens("paragraph") && !e.self_closing) {
      Corpus::Paragraph paragraph;
      ++i;
      while (i < events.size()) {
        const XmlEvent inner = events[i];
        if (inner.closes("paragraph")) {
          ++i;
          break;
        }
        i = inner.opens("sentence") ? opencorpora_read_sentence(events, i, paragraph) : i + 1;
      }
      // A paragraph without sentences is dropped, but one whose sentence is empty is kept.
      if (!paragraph.items.empty()) corpus.body.emplace_back(std::move(paragraph));
    } else {
      ++i;
    }
  }
  return corpus;
}

Result<GemsuDocument> import_opencorpora(std::string_view text) { return import_corpus_text(text, read_opencorpora_corpus); }

}  // namespace nilvo::gemsu
