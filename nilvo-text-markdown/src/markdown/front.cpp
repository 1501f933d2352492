// The YAML metadata block at the top of a Markdown text, read by the YAML
// reader of nilvo-json: the document's title, authors and date.

#include "nilvo-text-markdown/src/markdown/markdown.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-json/src/decode/structured.hpp"

namespace nilvo {

namespace {

// The line at `at` without its line end, and where the next one starts.
std::pair<std::string_view, std::size_t> line_at(std::string_view text, std::size_t at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::string_view line = text.substr(at, end - at);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return {line, end < text.size() ? end + 1 : end};
}

std::optional<std::string> scalar_text(const Document& value) {
  auto text = document_scalar_text(value);
  if (!text) return std::nullopt;
  std::string normal = normalize_text_run(*text);
  if (normal.empty()) return std::nullopt;
  return normal;
}

// An author: a text, or a record with a "name" (pandoc's form for affiliations).
std::optional<std::string> author_name(const Document& value) {
  if (value.is(DocumentKind::Object)) {
    for (const DocumentMember& member : value.as_object())
      if (member.name.view() == "name") return scalar_text(member.value);
    return std::nullopt;
  }
  return scalar_text(value);
}

}  // namespace

std::optional<MarkdownFrontMatter> markdown_front_matter(std::string_view text) {
  std::size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  auto [opener, at] = line_at(text, start);
  if (trim_white_space_end(opener) != "---") return std::nullopt;
  // "---" before a blank line is a rule, not a metadata block.
  if (at >= text.size() || trim_white_space(line_at(text, at).first).empty()) return std::nullopt;
  const std::size_t yaml_start = at;
  while (at < text.size()) {
    const auto [line, next] = line_at(text, at);
    const std::string_view closing = trim_white_space_end(line);
    if (closing == "---" || closing == "...") {
      const std::optional<Document> yaml = read_yaml_document(text.substr(yaml_start, at - yaml_start));
      if (!yaml || !yaml->is(DocumentKind::Object)) return std::nullopt;
      MarkdownFrontMatter front;
      front.body = next;
      for (const DocumentMember& member : yaml->as_object()) {
        const std::string_view key = member.name.view();
        if (key == "title" && !front.title) {
          front.title = scalar_text(member.value);
        } else if (key == "author") {
          if (member.value.is(DocumentKind::Array)) {
            for (const Document& item : member.value.as_array())
              if (auto name = author_name(item)) front.authors.push_back(std::move(*name));
          } else if (auto name = author_name(member.value)) {
            front.authors.push_back(std::move(*name));
          }
        } else if (key == "date" && !front.date) {
          front.date = scalar_text(member.value);
        } else if (key == "subtitle" && !front.subtitle) {
          front.subtitle = scalar_text(member.value);
        } else if (key == "abstract" && !front.abstract) {
          // Markdown of its own: its lines kept as written.
          if (auto written = document_scalar_text(member.value); written && !trim_white_space(*written).empty())
            front.abstract = std::string(*written);
        }
      }
      return front;
    }
    at = next;
  }
  return std::nullopt;
}

TextMetadata front_matter_metadata(const MarkdownFrontMatter& front) {
  TextMetadata metadata;
  push_metadata_title_and_authors(metadata, front.title, front.authors, front.date);
  if (front.subtitle) push_metadata_value(metadata.entries, "subtitle", *front.subtitle);
  return metadata;
}

std::string front_matter_lead_body(const MarkdownFrontMatter& front, std::string_view body) {
  if (!front.abstract) return {};
  std::string joined = *front.abstract;
  joined += "\n\n";
  joined += body;
  return joined;
}

}  // namespace nilvo
