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

}  // namespace

DslSource split_dsl_source(std::string_view text, bool headers_only) {
  DslSource source;
  if (text.find("{{") != std::string_view::npos) {
    auto own = std::make_unique<const std::string>(dsl_strip_comments(text));
    text = *own;
    source.own_text = std::move(own);
  }
  std::optional<DslCard> open;
  const auto finish = [&] {
    if (open) source.cards.push_back(std::move(*open));
    open.reset();
  };
  std::size_t at = 0;
  while (at < text.size()) {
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
      continue;
    }
    if (!open && source.cards.empty() && line.starts_with('#')) {
      dsl_read_header(source, line.substr(1));
      continue;
    }
    if (open && !open->definition_lines.empty()) finish();
    if (!open) open.emplace();
    open->headwords.push_back(line);
  }
  finish();
  return source;
}

}  // namespace nilvo::gemsu
