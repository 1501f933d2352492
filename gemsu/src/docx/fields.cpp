#include "gemsu/src/docx/docx.hpp"

#include "nilvo-base/src/text/text.hpp"

namespace nilvo::gemsu {

std::string citation_key_slug(std::string_view text) {
  std::string out;
  bool separated = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = decode_utf8_at(text, i, length);
    if (c != malformed_utf8 && is_query_alnum(c)) {
      if (separated && !out.empty()) out += '-';
      separated = false;
      out.append(text.substr(i, length));
    } else {
      separated = true;
    }
    i += length;
  }
  return out;
}

// Until fields are read for what they mean, each keeps what it displays.
void convert_field_code(DocxImport&, std::string_view, InlineList result, InlineList& output) {
  append_inlines(output, std::move(result));
}

// Until the package's own source list is read, it gives no entry.
Result<BlockList> import_word_sources(const DocxEntries&) { return BlockList{}; }

}  // namespace nilvo::gemsu
