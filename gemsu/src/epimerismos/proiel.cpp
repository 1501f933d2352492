// PROIEL treebanks: divisions with titles, sentences of tokens with their
// lemma, part of speech, morphology, head and relation, and citation
// milestones.

#include "gemsu/src/epimerismos/epimerismos.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

using Corpus = CorpusDocument;

// Copies the value, since the model outlives the events. An attribute that is present but empty
// gives an empty string, not an absent value.
std::optional<std::string> proiel_attr(std::span<const XmlAttribute> attrs, std::string_view name) {
  if (const std::optional<std::string_view> value = attr_value(attrs, name)) return std::string(*value);
  return std::nullopt;
}

// Token ids and head ids both go through here, so they get the same prefix and can be compared: id
// "12" and head-id "12" both become "t12".
std::optional<std::string> proiel_onym(std::span<const XmlAttribute> attrs, std::string_view name) {
  if (const std::optional<std::string_view> value = attr_value(attrs, name)) return "t" + std::string(*value);
  return std::nullopt;
}

std::string proiel_clean_text(std::string_view raw) {
  return std::string(trim_white_space(collapse_whitespace(raw)));
}

// State carried through one import. The depth counts the open divisions and serves as heading
// level; the citation is the last raw one seen and lasts across sentences, so a milestone appears
// only where it changes.
struct ProielRun {
  Corpus corpus;
  std::size_t depth = 0;
  std::optional<std::string> citation;
  Fb2NameSet token_onyms;  // of the sentence being read, reused
};

// One token from its start event; the index to go on from.
Result<std::size_t> proiel_read_token(ProielRun& run, const XmlEventList& events, std::size_t at,
                                      std::vector<Corpus::SentenceItem>& items) {
  const XmlEvent e = events[at];
  // Both ways out go through this, so the caller resumes after the token's end tag and never sees
  // its children.
  auto after = [&]() -> Result<std::size_t> {
    if (e.self_closing) return at + 1;
    return find_matching_end(events, at + 1, "token");
  };
  const std::optional<std::string_view> form = attr_value(e.attrs, "form");
  // A token without a form leaves no trace: no milestone, no text and no entry in the onym set, so
  // heads that point to it are dropped at the end of the sentence.
  if (!form || form->empty()) return after();
  if (const std::optional<std::string_view> part = attr_value(e.attrs, "citation-part");
      part && run.citation != *part) {
    // The raw value is remembered even when no milestone results, so a citation that fails the
    // name check is not tried again on each token. The words are joined first: "Matt 5.3" becomes
    // "Matt_5.3".
    run.citation = std::string(*part);
    std::string value = join_texts(white_space_words(*part), "_");
    if (is_valid_name_alternatives(value)) items.emplace_back(Corpus::Milestone{"proiel", std::move(value)});
  }
  if (const auto before = attr_value(e.attrs, "presentation-before")) push_text_piece(items, *before);
  Corpus::Token token;
  token.form = std::string(*form);
  Corpus::Analysis analysis;
  analysis.lemma = proiel_attr(e.attrs, "lemma");
  analysis.part_of_speech = proiel_attr(e.attrs, "part-of-speech");
  analysis.features = proiel_attr(e.attrs, "morphology");
  analysis.head = proiel_onym(e.attrs, "head-id");
  analysis.relation = proiel_attr(e.attrs, "relation");
  token.analyses.push_back(std::move(analysis));
  token.onym = proiel_onym(e.attrs, "id");
  // The onym must be recorded before the token is moved into the items.
  if (token.onym) run.token_onyms.insert(*token.onym);
  items.emplace_back(std::move(token));
  if (const auto after_text = attr_value(e.attrs, "presentation-after")) push_text_piece(items, *after_text);
  return after();
}

// One sentence from its start event, a paragraph of its own; the index to go on from.
Result<std::size_t> proiel_read_sentence(ProielRun& run, const XmlEventList& events, std::size_t at) {
  const XmlEvent e = events[at];
  Corpus::Sentence sentence;
  // A missing id becomes "0", so the field is always set for these sentences.
  sentence.id = std::string(attr_value(e.attrs, "id").value_or("0"));
  std::vector<Corpus::SentenceItem>& items = sentence.items;
  if (const auto before = attr_value(e.attrs, "presentation-before")) push_text_piece(items, *before);
  run.token_onyms.clear();
  std::size_t i = at + 1;
  if (!e.self_closing) {
    while (i < events.size()) {
      const XmlEvent inner = events[i];
      if (inner.closes("sentence")) {
        ++i;
        break;
      }
      if (!inner.opens("token")) {
        ++i;
        continue;
      }
      Result<std::size_t> next = proiel_read_token(run, events, i, items);
      if (!next) return next;
      i = *next;
    }
  }
  if (const auto after = attr_value(e.attrs, "presentation-after")) push_text_piece(items, *after);
  // Heads are checked only once the whole sentence is read, because a token may depend on a later
  // one: if t1 has head t2, the set does not yet hold t2 when t1 is read.
  for (Corpus::SentenceItem& item : items)
    if (auto* token = std::get_if<Corpus::Token>(&item))
      for (Corpus::Analysis& analysis : token->analyses)
        if (analysis.head && !run.token_onyms.contains(*analysis.head)) analysis.head.reset();
  // Each sentence is its own paragraph, so white space at its end separates nothing: a final ". "
  // becomes ".", and a text of spaces alone is removed.
  if (!items.empty())
    if (auto* last = std::get_if<Corpus::Text>(&items.back())) {
      last->text.resize(trim_white_space_end(last->text).size());
      if (last->text.empty()) items.pop_back();
    }
  Corpus::Paragraph paragraph;
  paragraph.items.emplace_back(std::move(sentence));
  run.corpus.body.emplace_back(std::move(paragraph));
  return i;
}

}  // namespace

Result<CorpusDocument> read_proiel_corpus(const XmlEventList& events) {
  ProielRun run;
  std::size_t i = 0;
  while (i < events.size()) {
    const XmlEvent e = events[i];
    if (e.closes("div")) {
      // A stray end tag at depth 0 must not wrap the unsigned counter round.
      if (run.depth > 0) --run.depth;
      ++i;
      continue;
    }
    if (!e.is_open()) {
      ++i;
      continue;
    }
    const std::string_view name = e.name;
    if (name == "div") {
      ++i;
      if (e.self_closing) continue;
      ++run.depth;
      // Looks ahead with its own index; if no title comes first, the main loop carries on from
      // just after the div's start. A title further down in the division matches no branch below
      // and is ignored.
      std::size_t first = i;
      while (first < events.size() && events[first].is_text() && blank(events[first].text)) ++first;
      if (first < events.size() && events[first].opens("title")) {
        CollectedText title = title_text_at(events, first);
        std::string heading = proiel_clean_text(title.text);
        // A blank title gives no heading, yet its division still counts: a titled div inside it
        // gets level 2.
        if (!heading.empty()) run.corpus.body.emplace_back(Corpus::Heading{std::move(heading), run.depth});
        i = title.next;
      }
    } else if ((name == "title" || name == "author") && run.depth == 0) {
      CollectedText read = e.self_closing ? CollectedText{{}, i + 1} : collect_text_until(events, i + 1, name);
      std::string value = proiel_clean_text(read.text);
      std::optional<std::string>& field = name == "title" ? run.corpus.title : run.corpus.author;
      // The first non-empty value wins, and only outside all divisions.
      if (!field && !value.empty()) field = std::move(value);
      i = read.next;
    } else if (name == "annotation" && !e.self_closing) {
      Result<std::size_t> end = find_matching_end(events, i + 1, "annotation");
      // The error is wrapped anew because the two results hold different value types.
      if (!end) return std::unexpected(end.error());
      i = *end;
    } else if (name == "sentence") {
      Result<std::size_t> next = proiel_read_sentence(run, events, i);
      if (!next) return std::unexpected(next.error());
      i = *next;
    } else {
      ++i;
    }
  }
  // The explicit move is needed: a member of a local is not moved implicitly on return, and the
  // whole corpus would be copied.
  return std::move(run.corpus);
}

Result<GemsuDocument> import_proiel(std::string_view text) { return import_corpus_text(text, read_proiel_corpus); }

}  // namespace nilvo::gemsu
