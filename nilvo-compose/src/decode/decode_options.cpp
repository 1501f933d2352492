/*
 * Finds the charset a document declares in its own bytes, picking the reader by the extension of
 * its name. text_decode_options installs sniff_document_charset as the sniffer, then combines it
 * with the caller's optional label. The sniffer reduces the name to a lowercase key and tries the
 * XML, HTML or RTF reader accordingly.
 */
#include "nilvo-compose/src/decode/decode.hpp"

#include "nilvo-text-rtf/src/charset/charset.hpp"

#include <array>

namespace nilvo {

namespace {

constexpr std::array<std::string_view, 10> kXmlKeys = {"xml", "svg", "fb2", "tei",  "rss",
                                                       "xsd", "xsl", "atom", "opml", "xhtml"};

bool is_xml_key(std::string_view key) {
  for (std::string_view own : kXmlKeys)
    if (key == own) return true;
  return false;
}

}  // namespace

std::string document_extension_key(std::string_view name) {
  // The directory part goes first, so a dot in it is not taken for an extension: "v1.2/README"
  // gives "readme", "a/B.tar.GZ" gives "gz".
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}


std::optional<std::string> sniff_document_charset(std::string_view name, std::string_view bytes) {
  const std::string key = document_extension_key(name);
  if (is_xml_key(key)) return sniff_xml_encoding(bytes);
  if (key == "html" || key == "htm") return sniff_html_charset(bytes);
  if (key == "rtf") return rtf_charset_label(bytes);
  if (auto declared = sniff_xml_encoding(bytes)) return declared;
  return sniff_html_charset(bytes);
}

std::expected<DecodeOptions, TextDecodeError> text_decode_options(std::optional<std::string_view> label) {
  DecodeOptions options;
  options.sniffer = sniff_document_charset;
  return with_declared_label(std::move(options), label);
}

}  // namespace nilvo
