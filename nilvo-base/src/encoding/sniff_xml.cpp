#include "nilvo-base/src/encoding/decode.hpp"

#include "nilvo-time/src/text/text.hpp"

namespace nilvo {

namespace {

// The white space of XML declarations (tab, LF, FF, CR, space).
bool is_declaration_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::optional<std::string> sniff_xml_encoding(std::string_view bytes) {
  constexpr std::string_view opening = "<?xml";
  if (!bytes.starts_with(opening) || bytes.size() <= opening.size() || !is_declaration_space(bytes[opening.size()])) {
    return std::nullopt;
  }
  // Everything below stays inside the declaration: a later "encoding" in
  // the document body is not the document's encoding.
  const std::size_t close = bytes.find("?>", opening.size());
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, close);

  const std::size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return std::nullopt;
  std::size_t i = declaration.find('=', name + std::string_view("encoding").size());
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  while (i < declaration.size() && is_declaration_space(declaration[i])) ++i;
  if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  const char quote = declaration[i++];
  const std::size_t end = declaration.find(quote, i);
  if (end == std::string_view::npos) return std::nullopt;

  const std::string_view label = declaration.substr(i, end - i);
  if (utf8_valid_up_to(label) != label.size()) return std::nullopt;
  const std::string_view trimmed = trim_white_space(label);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace nilvo
