#include "nilvo-base/src/text/text.hpp"
#include "nilvo-text/src/nav/nav.hpp"
#include "nilvo-text/src/tier/tier.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <unordered_map>

namespace nilvo {

namespace {

// Messages show this many characters of a line or a text.
constexpr std::size_t kSentenceExcerpt = 24;

// The next character that is not white space, from `at` on, as its byte slice;
// `at` moves past it. Empty at the end of the text.
std::string_view next_visible_character(std::string_view text, std::size_t& at) noexcept {
  while (at < text.size()) {
    const std::size_t from = at;
    if (!is_white_space(next_code_point(text, at))) return text.substr(from, at - from);
  }
  return {};
}

std::string sentence_line_name(std::size_t number) { return "sentences line " + std::to_string(number); }

}  // namespace

std::string_view leading_characters(std::string_view text, std::size_t count) noexcept {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) next_code_point(text, at);
  return text.substr(0, at);
}

std::vector<std::pair<std::size_t, std::string_view>> sentence_lines(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string_view>> out;
  std::size_t number = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t feed = text.find('\n', at);
    std::string_view line = text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
    ++number;
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_white_space(line);
    if (!line.empty()) out.emplace_back(number, line);
    if (feed == std::string_view::npos) break;
    at = feed + 1;
  }
  return out;
}

std::optional<std::size_t> match_sentence_line(std::string_view text, std::size_t at, std::string_view line) {
  std::size_t in_line = 0;
  std::size_t in_text = at;
  for (;;) {
    const std::string_view expected = next_visible_character(line, in_line);
    if (expected.empty()) return in_text;
    // The text's character is compared by its bytes, so a malformed byte matches only itself.
    if (next_visible_character(text, in_text) != expected) return std::nullopt;
  }
}

std::expected<void, std::string> apply_sentence_segmentation(TextModel& model, std::string_view sentences) {
  drop_derived_indexes(model);
  if (!model.lazy_tiers && !model.tokens.empty()) return std::unexpected(std::string("the document is already tokenized"));
  const auto lines = sentence_lines(sentences);
  std::size_t next_line = 0;
  model.lazy_tiers = true;
  model.bond_rules.reset();

  // Built aside and swapped in at the end, so a failure leaves the given sentences as they were.
  std::unordered_map<std::uint64_t, std::vector<ByteSpan>> found;
  for (std::uint64_t block : tiered_blocks(model)) {
    const std::string_view text = tier_text(model, block);
    std::vector<ByteSpan> spans;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t after = at;
      if (is_white_space(next_code_point(text, after))) {
        at = after;
        continue;
      }
      const std::string_view rest = leading_characters(text.substr(at), kSentenceExcerpt);
      if (next_line == lines.size())
        return std::unexpected("the sentences file ends before " + text_node_path(model, block_node(block)) +
                               " is covered (at " + std::string(rest) + ")");
      const auto& [number, line] = lines[next_line];
      const std::optional<std::size_t> end = match_sentence_line(text, at, line);
      // A trimmed line is never blank, so a match always moves past `at`.
      if (!end || *end <= at)
        return std::unexpected(sentence_line_name(number) + " does not match the text at " +
                               text_node_path(model, block_node(block)) + " (" +
                               std::string(leading_characters(line, kSentenceExcerpt)) + "): the text reads " +
                               std::string(rest));
      spans.push_back(ByteSpan{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(*end)});
      ++next_line;
      at = *end;
    }
    found.insert_or_assign(block, std::move(spans));
  }
  if (next_line < lines.size()) {
    const auto& [number, line] = lines[next_line];
    return std::unexpected(sentence_line_name(number) + " (" + std::string(leading_characters(line, kSentenceExcerpt)) +
                           ") has no text left to match");
  }

  model.given_sentences = std::move(found);
  model.tier_cache.clear();
  model.token_index.reset();
  attach_span_tokens(model);
  return {};
}

}  // namespace nilvo
