/*
 * Converts page kinds and containers to their words and back through two constant tables indexed
 * by enum value. Both directions read the same table, so a word and its value stay in step.
 */
#include "nilvo-web/src/store/store.hpp"

#include <array>

namespace nilvo {

namespace {

// The order must follow PageKind's numbers: category is 2, so its word sits at index 2.
constexpr std::array<std::string_view, 5> kKindWords = {"dir", "page", "category", "tag", "redirect"};
constexpr std::array<std::string_view, 3> kContainerWords = {"pages", "categories", "tags"};

}  // namespace

std::string_view page_kind_word(PageKind kind) noexcept {
  const auto at = static_cast<std::size_t>(kind);
  // A number outside the table, possible through a cast, gives an empty view.
  return at < kKindWords.size() ? kKindWords[at] : std::string_view();
}

std::optional<PageKind> page_kind_of_word(std::string_view word) noexcept {
  for (std::size_t at = 0; at < kKindWords.size(); ++at)
    if (kKindWords[at] == word) return static_cast<PageKind>(at);
  return std::nullopt;
}

std::string_view page_container_word(PageContainer container) noexcept {
  const auto at = static_cast<std::size_t>(container);
  return at < kContainerWords.size() ? kContainerWords[at] : std::string_view();
}

std::optional<PageContainer> page_container_of_word(std::string_view word) noexcept {
  for (std::size_t at = 0; at < kContainerWords.size(); ++at)
    if (kContainerWords[at] == word) return static_cast<PageContainer>(at);
  return std::nullopt;
}

}  // namespace nilvo
