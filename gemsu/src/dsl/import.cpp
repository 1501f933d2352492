/*
 * Turns dictionary source text into a stream of document blocks. Raw bytes are decoded first, then
 * the text is split into headers and cards, the cards are checked against size and memory bounds,
 * and all of them are registered before any is converted. Blocks then go out through a sink in a
 * fixed order: name, languages, abbreviations, and one entry for each card that has headwords. The
 * variant that returns a whole document is the streaming one with a sink that appends to a list.
 * Errors travel back as results, and blocks already sent to the sink are not recalled when a later
 * card fails.
 */
#include "gemsu/src/dsl/dsl.hpp"
#include "gemsu/src/endo/endo.hpp"

namespace nilvo::gemsu {

namespace {

// The abbreviation cards' conversion for the "::" builders: headwords as
// their display forms, body lines as markup. The builders take no errors, so
// the first one is kept here and the import fails with it.
class DslAbbreviationConversion final : public DslConversion {
 public:
  explicit DslAbbreviationConversion(const DslContext& context) : context_(context) {}

  // Only the inlines are passed on; the media and margin that the markup may also yield have no
  // place in an abbreviation item.
  std::optional<InlineList> convert_line(std::string_view line) const override {
    auto markup = convert_dsl_markup(context_, line);
    if (!markup) {
      keep(std::move(markup.error()));
      return std::nullopt;
    }
    return std::move(markup->inlines);
  }
  // Success gives exactly one text inline, so an empty list means failure, with the reason in
  // error().
  InlineList convert_markup(std::string_view headword) const override {
    auto forms = dsl_headword_forms(headword);
    if (!forms) {
      keep(std::move(forms.error()));
      return {};
    }
    return {text_inline(std::move(forms->display))};
  }
  const std::optional<GemsuError>& error() const noexcept { return error_; }

 private:
  void keep(GemsuError error) const {
    if (!error_) error_ = std::move(error);
  }
  // Held by reference, so the context must outlive the conversion.
  const DslContext& context_;
  // Mutable because the overridden conversions are const and still have to record a failure.
  mutable std::optional<GemsuError> error_;
};

Result<void> dsl_check_card_sizes(std::span<const DslCard> cards) {
  for (const DslCard& card : cards) {
    std::size_t bytes = 0;
    // Each line counts one byte more for its line break: a headword "cat" with the body line "a
    // pet" makes 4 + 6 = 10 bytes.
    for (const std::string_view line : card.headwords) bytes += line.size() + 1;
    for (const std::string_view line : card.definition_lines) bytes += line.size() + 1;
    if (bytes > dsl_max_card_bytes) {
      // The sum is above zero here, so without headwords there is at least one body line and
      // front() is valid.
      const std::string_view first = card.headwords.empty() ? card.definition_lines.front() : card.headwords.front();
      return std::unexpected(dsl_import_error("a card over 16 MiB is refused" + place_of(first)));
    }
  }
  return {};
}

// The refusal of a split that stopped past the budget (what it would have made
// was asked of the budget, not all of it charged).
GemsuError dsl_over_budget() {
  return GemsuError(GemsuErrorKind::other(document_memory_message(memory_budget_refused().value_or(document_memory_bound()))));
}

Result<void> dsl_check_text_size(std::string_view text) {
  // The message spells the limit out, so a change to the constant needs the wording changed with
  // it. A text of exactly the limit passes.
  if (text.size() > dsl_max_source_bytes) return std::unexpected(dsl_import_error("a source over 1 GiB is refused"));
  return {};
}

}  // namespace

// Failure means the bytes could not be decoded; success with an empty optional means the text
// names no include.
Result<std::optional<std::string>> dsl_include_name(std::string_view bytes) {
  auto text = decode_dsl_bytes(bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  return dsl_include_name_of_text(*text);
}

std::optional<std::string> dsl_include_name_of_text(std::string_view text) {
  // In headers-only mode the split stops at the first non-blank line that does not begin with "#",
  // so no cards are collected. A repeated header overwrites the earlier one.
  return split_dsl_source(text, true).include;
}

Result<GemsuDocument> import_dsl(std::string_view bytes, std::optional<std::string_view> abbreviations) {
  auto text = decode_dsl_bytes(bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  // Owns the decoded abbreviations, because the call below takes only a view of them.
  std::optional<std::string> abbreviations_text;
  if (abbreviations) {
    auto decoded = decode_dsl_bytes(*abbreviations);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    abbreviations_text = std::move(*decoded);
  }
  return import_dsl_text(*text, abbreviations_text ? std::optional<std::string_view>(*abbreviations_text) : std::nullopt);
}

Result<GemsuDocument> import_dsl_text(std::string_view text, std::optional<std::string_view> abbreviations) {
  GemsuDocument document{"brudenswak", {}, std::nullopt};
  // The sink appends straight to this list. Besides the entries there are at most three blocks
  // (name, languages, abbreviations), so five cards reserve eight slots.
  BlockList& blocks = document.blocks;
  // An entry a card, and the head's few: the list is never regrown (and
  // copied) at its largest, nor asked room to.
  const auto plan = [&](const DslImportPlan& planned) { reserve_final(blocks, planned.entries + 3); };
  const auto sink = [&](GemsuBlock block) -> Result<void> {
    blocks.push_back(std::move(block));
    return {};
  };
  if (auto done = import_dsl_text_each(text, abbreviations, plan, sink); !done) return std::unexpected(std::move(done.error()));
  return document;
}

// The plan is called once, after the main text has passed its checks and before the first block is
// sent. The abbreviation cards are split and checked later, so their errors can follow blocks
// already sent. An error from the sink ends the import and is returned unchanged.
Result<void> import_dsl_text_each(std::string_view text, std::optional<std::string_view> abbreviations,
                                  const std::function<void(const DslImportPlan&)>& plan, const BlockSink& sink) {
  if (auto sized = dsl_check_text_size(text); !sized) return std::unexpected(std::move(sized.error()));
  if (abbreviations)
    if (auto sized = dsl_check_text_size(*abbreviations); !sized) return std::unexpected(std::move(sized.error()));
  // Refusals inside the cards name their place in this text.
  const ImportTextScope place_text(text);
  // The cards hold views into the text, or into the split's own comment-free copy, so both must
  // stay alive until the last entry is built. It is not const because cards are released one by
  // one below.
  DslSource source = split_dsl_source(text);
  if (source.over_budget) return std::unexpected(dsl_over_budget());
  // A text with only a #NAME header is accepted and gives no entries; the other headers alone are
  // not enough.
  if (source.cards.empty() && !source.name) return std::unexpected(dsl_import_error("no cards and no #NAME header"));
  if (auto sized = dsl_check_card_sizes(source.cards); !sized) return std::unexpected(std::move(sized.error()));
  // Each card makes an entry block at least: too many are refused before they
  // are registered.
  if (auto spent = check_memory_budget(static_cast<std::uint64_t>(list_bytes<GemsuBlock>(source.cards.size()))); !spent) return std::unexpected(std::move(spent.error()));

  // Registering every card first lets a reference in an early card resolve to an entry further
  // down.
  auto registry = register_dsl_cards(source.cards);
  if (!registry) return std::unexpected(std::move(registry.error()));
  // The context carries the address of this tally, so expansions of "~" add up over the whole
  // import and not line by line.
  std::uint64_t tilde_bytes = 0;
  const DslContext context{{},
                           source.contents_language ? language_code(*source.contents_language) : std::string(),
                           &registry->onyms, &tilde_bytes, dsl_tilde_limit(text.size())};
  // The entry count includes cards without headwords, which the last loop skips, so it is an upper
  // bound.
  DslImportPlan planned{source.cards.size(), 0, registry->entries_alone};
  for (const DslCard& card : source.cards) planned.lines += card.headwords.size() + card.definition_lines.size();
  plan(planned);

  if (source.name)
    if (auto done = sink(dsl_line_sim("=", {text_inline(*source.name)}, {})); !done) return done;
  // With "English" as index and "Russian" as contents language the text is "en ru"; one header
  // alone gives its single code without a space.
  if (source.index_language || source.contents_language) {
    std::string languages;
    if (source.index_language) languages = language_code(*source.index_language);
    if (source.contents_language) {
      if (source.index_language) languages += ' ';
      languages += language_code(*source.contents_language);
    }
    if (auto done = sink(dsl_line_sim("=/", {text_inline(std::move(languages))}, {})); !done) return done;
  }
  if (abbreviations) {
    const DslSource list = split_dsl_source(*abbreviations);
    if (list.over_budget) return std::unexpected(dsl_over_budget());
    if (auto sized = dsl_check_card_sizes(list.cards); !sized) return std::unexpected(std::move(sized.error()));
    const DslAbbreviationConversion conversion(context);
    BlockList items;
    std::size_t cursor = 0;
    while (auto item = dsl_card_block(list.cards, cursor, conversion)) items.push_back(std::move(*item));
    // Checked before the items are used: a failed conversion hands the builder nothing or an empty
    // list, so the items may be incomplete.
    if (conversion.error()) return std::unexpected(*conversion.error());
    if (!items.empty()) {
      BlockList list;
      list.push_back(markup_block_sim("::;", std::move(items), 0, std::nullopt, Taxis::none()));
      if (auto done = sink(markup_block_sim("[[", std::move(list), 1, std::nullopt, Taxis::none())); !done) return done;
    }
  }
  // Each card's line views and forms are given back once its entry holds
  // what they gave: the split does not stay beside the whole tree.
  for (std::size_t k = 0; k < source.cards.size(); ++k) {
    // The index k is shared with the registry's forms and homographs, so cards are emptied in
    // place; removing one would shift the rest out of step.
    const DslCard& card = source.cards[k];
    if (card.headwords.empty()) {
      release_dsl_card(source, k);
      continue;
    }
    if (auto spent = check_memory_budget(); !spent) return std::unexpected(std::move(spent.error()));
    // A borrowed pointer, which must not be used once the forms are released below.
    const DslHeadwordForms* forms = registry->forms[k].get();
    auto entry = build_dsl_entry(card.headwords, card.definition_lines, registry->homographs[k], context,
                                 forms);
    if (!entry) return std::unexpected(std::move(entry.error()));
    release_dsl_card(source, k);
    release_dsl_forms(*registry, k);
    if (auto done = sink(std::move(*entry)); !done) return done;
  }
  return {};
}

}  // namespace nilvo::gemsu
