#include "gemsu/src/dsl/dsl.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

namespace {

// «{{…}}» removed; pairs are taken greedily from the left, comments nest,
// and one left open runs to the end.
std::string dsl_strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pair = i + 1 < text.size() && text[i + 1] == text[i];
    if (pair && text[i] == '{') {
      ++depth;
      ++i;
    } else if (pair && depth > 0 && text[i] == '}') {
      --depth;
      ++i;
    } else if (depth == 0) {
      out += text[i];
    }
  }
  return out;
}

void dsl_read_header(DslSource& source, std::string_view rest) {
  std::string_view key = rest;
  std::string_view value;
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t start = at;
    if (is_white_space(next_code_point(rest, at))) {
      key = rest.substr(0, start);
      value = rest.substr(start);
      break;
    }
  }
  key = trim_white_space(key);
  std::optional<std::string>* slot = nullptr;
  if (key == "NAME") {
    slot = &source.name;
  } else if (key == "INDEX_LANGUAGE") {
    slot = &source.index_language;
  } else if (key == "CONTENTS_LANGUAGE") {
    slot = &source.contents_language;
  } else if (key == "INCLUDE") {
    slot = &source.include;
  }
  if (slot != nullptr) *slot = std::string(dsl_strip_quotes(trim_white_space(value)));
}

bool dsl_indented(std::string_view line) noexcept { return line.starts_with('\t') || line.starts_with(' '); }

// A list of line views with its heap piece.
std::uint64_t dsl_line_views_bytes(const std::vector<std::string_view>& lines) noexcept {
  return lines.capacity() == 0 ? 0 : lines.capacity() * sizeof(std::string_view) + 16;
}

}  // namespace

void release_dsl_card(DslSource& source, std::size_t index) noexcept {
  DslCard& card = source.cards[index];
  const std::uint64_t bytes = dsl_line_views_bytes(card.headwords) + dsl_line_views_bytes(card.definition_lines);
  std::vector<std::string_view>().swap(card.headwords);
  std::vector<std::string_view>().swap(card.definition_lines);
  source.charged -= std::min(bytes, source.charged);
  source.charge.settle(source.charged);
}

DslSource split_dsl_source(std::string_view text, bool headers_only) {
  DslSource source;
  if (text.find("{{") != std::string_view::npos) {
    // The comment-free copy is asked of the budget before it is made.
    if (memory_budget_passed(text.size())) {
      source.over_budget = true;
      return source;
    }
    source.charge.settle(text.size());
    source.charged = text.size();
    auto own = std::make_unique<const std::string>(dsl_strip_comments(text));
    text = *own;
    source.own_text = std::move(own);
  }
  const std::uint64_t own_bytes = source.own_text ? source.own_text->size() : 0;
  // What the cards hold: their slots, and each list of line views with its
  // heap piece; charged as the split grows, so it stops near the budget.
  std::uint64_t finished_bytes = 0;
  const auto lines_bytes = dsl_line_views_bytes;
  std::optional<DslCard> open;
  std::size_t open_size = 0;  // the open card's bytes, as the card bound counts them
  const auto finish = [&] {
    if (open) {
      finished_bytes += lines_bytes(open->headwords) + lines_bytes(open->definition_lines);
      source.cards.push_back(std::move(*open));
    }
    open.reset();
    open_size = 0;
  };
  const auto settle = [&] {
    std::uint64_t held = own_bytes + finished_bytes + source.cards.capacity() * sizeof(DslCard);
    if (open) held += lines_bytes(open->headwords) + lines_bytes(open->definition_lines);
    source.charge.settle(held);
    source.charged = held;
    return !memory_budget_passed();
  };
  constexpr std::size_t settle_every = 4096;
  std::size_t lines = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (++lines % settle_every == 0 && !settle()) {
      source.over_budget = true;
      return source;
    }
    const std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space_end(line);
    if (trim_white_space_start(line).empty()) {
      finish();
      continue;
    }
    if (headers_only && !line.starts_with('#')) break;
    if (dsl_indented(line)) {
      if (!open) open.emplace();
      open->definition_lines.push_back(trim_white_space(line));
    } else if (!open && source.cards.empty() && line.starts_with('#')) {
      dsl_read_header(source, line.substr(1));
      continue;
    } else {
      if (open && !open->definition_lines.empty()) finish();
      if (!open) open.emplace();
      open->headwords.push_back(line);
    }
    // A card past its bound is refused by the import: the split ends with it.
    open_size += line.size() + 1;
    if (open_size > dsl_max_card_bytes) break;
  }
  finish();
  if (!settle()) source.over_budget = true;
  return source;
}

}  // namespace nilvo::gemsu
