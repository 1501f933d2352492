#pragma once

// Token-annotated corpora into vendasorik documents: PROIEL treebanks
// (`import_proiel`), Russian National Corpus texts (`import_rnc`) and
// OpenCorpora files (`import_opencorpora`).
//
// Each importer walks the frame's XML events once and fills a
// `CorpusDocument` (title, author, headings and paragraphs of sentences of
// texts, milestones and tokens with their analyses; `read_proiel_corpus` and
// its two twins, the events freed before the writing); `write_corpus_document`
// then consumes it into the tree, freeing each paragraph as it goes: "=" and "=:" paragraphs, sections "#"…"####"
// for the headings, and per sentence one diaphane that opens with the
// `periodos` monosim "!." (its id, or its running number) and holds the
// tokens. A token is its analyses as monosims, each analysis in the order
// lexema "!=", meros "!/", parepomena "!%", semasia "!&", kephale "!>",
// schesis "!-", then its form text, in a diaphane carrying its onym; a token
// with nothing to say is its bare form.
//
// What it keeps true:
// - Values are copied from the source's tagsets unchanged; whether one can be
//   a monosim parameter is one rule (`qualifies_as_parameter`: no white space
//   but the plain space, round brackets balanced), tested by the writer only.
// - The writer nests sections through the frame's `SectionStack`, levels
//   above 6 counted as 6, so it is at most six deep; it is iterative and moves
//   every text out of the model.
// - No reader recurses: unclosed "p", "se", "w", "sentence" and the like end
//   with the events; "token" and "annotation" elements skipped whole must be
//   closed (`find_matching_end`'s error is the import's).
// - PROIEL heads are looked up among the token ids of their own sentence, as
//   texts; a head pointing anywhere else is dropped.
// - OpenCorpora tokens are found in the sentence's source from the current
//   position onward only; a token not found does not move it.
//
// `corpus_sim_paragraph` (a sigil and a text: a paragraph of one sim around
// the text) is not the frame's `paragraph_with_inline_sim` (also known as
// `sim_paragraph`), which takes inlines and an onym.
//
// Example:
//   auto doc = import_rnc("<p><se><w><ana lex=\"дом\" gr=\"S,m,inan=sg,nom\"/>дом</w></se></p>");
//   // one paragraph: a diaphane of "!." 1 and a diaphane of "!=" дом, "!/" S,
//   // "!%" m,inan=sg,nom and the text дом.

#include "gemsu/src/fb2/fb2.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo::gemsu {

// Sections nest at most this deep in a written corpus.
inline constexpr std::size_t max_corpus_heading_level = 6;

struct CorpusDocument {
  // One parsing of a token; absent values are not written.
  struct Analysis {
    std::optional<std::string> lemma;
    std::optional<std::string> part_of_speech;
    std::optional<std::string> features;
    std::optional<std::string> semantic_class;
    std::optional<std::string> head;  // the onym of the token this one depends on
    std::optional<std::string> relation;
  };
  struct Token {
    std::string form;
    std::vector<Analysis> analyses;
    std::optional<std::string> onym;
  };
  // Untokenised text: spaces, punctuation the source did not tokenise.
  struct Text {
    std::string text;
  };
  struct Milestone {
    std::string scheme;
    std::string value;
  };
  using SentenceItem = std::variant<Text, Milestone, Token>;
  struct Sentence {
    std::vector<SentenceItem> items;
    std::optional<std::string> id;
  };
  using ParagraphItem = std::variant<Text, Sentence>;
  struct Paragraph {
    std::vector<ParagraphItem> items;
  };
  struct Heading {
    std::string text;
    std::size_t level = 1;  // 0 counts as 1
  };
  using BodyItem = std::variant<Paragraph, Heading>;

  std::optional<std::string> title;
  std::optional<std::string> author;
  std::vector<BodyItem> body;
};

// A title element's text and the index after it; empty when self-closing.
CollectedText title_text_at(const XmlEventList& events, std::size_t title);
// Appends untokenised text, merged into a Text item that ends the list.
void push_text_piece(std::vector<CorpusDocument::SentenceItem>& items, std::string_view text);
// Present, not empty, no white space but U+0020, round brackets balanced.
bool qualifies_as_parameter(const std::optional<std::string>& value) noexcept;
// A paragraph of one sim around one text inline.
GemsuBlock corpus_sim_paragraph(std::string_view symbol, std::string text);
// Into the innermost open section, else the top-level list.
void attach_block(SectionStack& sections, BlockList& top, GemsuBlock block);
// Each paragraph of the corpus is freed once its part of the tree is made.
GemsuDocument write_corpus_document(CorpusDocument&& corpus);

// The readers of the events into the corpus model.
Result<CorpusDocument> read_proiel_corpus(const XmlEventList& events);
Result<CorpusDocument> read_rnc_corpus(const XmlEventList& events);
Result<CorpusDocument> read_opencorpora_corpus(const XmlEventList& events);
using CorpusReader = Result<CorpusDocument> (*)(const XmlEventList& events);
// An import: the text's events, read into the corpus model, then written; the
// events are freed before the tree is made, so the two are never held at once.
// Over a text handed over, the text goes as soon as its events are made (the
// event list keeps it instead of a copy: the string is left empty).
Result<GemsuDocument> import_corpus_text(std::string_view text, CorpusReader read);
Result<GemsuDocument> import_corpus_owned(std::string&& text, CorpusReader read);
Result<GemsuDocument> import_proiel(std::string_view text);
Result<GemsuDocument> import_rnc(std::string_view text);
Result<GemsuDocument> import_opencorpora(std::string_view text);
// The tokens in order with the source's text between them, each form found
// from where the last one ended.
std::vector<CorpusDocument::SentenceItem> align_tokens_to_source(std::string_view source,
                                                                 std::vector<CorpusDocument::Token> tokens);

}  // namespace nilvo::gemsu
