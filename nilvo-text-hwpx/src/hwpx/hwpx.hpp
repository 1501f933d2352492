#pragma once

// The HWPX reader: an OWPML package (a zip of XML parts) into the text model
// in one call. The package layer finds the package file through
// "META-INF/container.xml", reads its metadata and manifest and locates the
// header part and the section parts; the header gives the paragraph styles
// (heading kind, level, list) and numbering starts; each section is then read,
// one at a time, into content records (paragraphs, their text, tabs and line
// breaks, tracked deletions left out, hyperlink and bookmark fields, foot- and
// endnotes, tables, and the text boxes of drawing objects and their groups as
// paragraphs after the one that anchors them) that go through the shared
// conversion and are released.
// Elements are compared by local name, exactly; namespaces are not resolved.
// Invariants: every walk is a forward pass of the strict XML event reader;
// notes, tables and drawings recurse at most 32 deep (deeper ones are skipped whole);
// skipped elements are passed by a depth count, not by recursion; a column
// span counts as at most 1,024 columns; members are read within the zip
// reader's bound, and one that cannot be read counts as missing; the first
// malformed part fails the whole read and nothing partial is returned.

#include "nilvo-zip/src/zip/zip.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-text-hwpx/src/content/content.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace nilvo {

// The error of both HWP entries.
struct HwpxError {
  struct Xml {
    std::string_view label;  // "content.hpf", "header.xml" or "section"
    XmlReadError error;
  };
  struct Zip {
    std::string error;  // the zip reader's text
  };
  struct Message {
    std::string text;
  };
  struct Hwp5 {  // an HWP 5 file's refusal, which is no package
    std::string text;
  };
  // The document past its total: "member {name}: {why}".
  struct Total {
    ZipMemberError error;
  };
  std::variant<Xml, Zip, Message, Hwp5, Total> variant;

  // "{label}: {xml error}", "not an HWPX package: {text}", "member {name}: {why}",
  // or an HWP 5 file's own text.
  std::string message() const;
};

struct HwpxPackage {
  HwpMetadataPairs metadata;  // the package file's, in document order
  std::optional<std::string> header_xml;
  // The section members in section order; each is read only when it is
  // converted, so one section text is held at a time.
  std::vector<std::string> section_paths;
  std::shared_ptr<ZipArchive> archive;  // over the caller's bytes
};

// Notes and tables read one inside the other before deeper ones are skipped.
inline constexpr std::uint32_t hwpx_nesting_bound = 32;
// The most columns one cell's span adds up to.
inline constexpr std::uint64_t hwpx_column_span_bound = 1024;

// The whole file into the model.
std::expected<TextModel, HwpxError> hwpx_text(std::string_view bytes);
// The bytes must outlive the package.
std::expected<HwpxPackage, HwpxError> read_hwpx_package(std::string_view bytes);
// The member stored under exactly this name as text; none for any failure.
std::optional<std::string> read_package_member(const ZipArchive& archive, std::string_view name);
// The number of an href whose last segment is "section", a decimal number and ".xml".
std::optional<std::uint32_t> section_number(std::string_view href);
TextMetadata map_hwp_metadata(const HwpMetadataPairs& pairs);

// ---------------------------------------------------------------- the XML parts

// What every section of one document shares.
struct HwpxContext {
  HwpContent content;  // the styles and numbering starts, the notes read so far
  std::uint64_t note_counter = 0;
  std::uint32_t nesting = 0;  // notes and tables being read now
};

using HwpxFieldParameters = std::unordered_map<std::string, std::string>;

struct HwpxTable {
  std::optional<std::vector<std::string>> header;
  std::vector<std::vector<std::string>> rows;
  std::vector<HwpParagraph> caption;  // read after the table
};

std::expected<ReaderDocument, HwpxError> hwpx_to_draft(const HwpxPackage& package);
// The paragraph styles and numbering starts of the header part.
std::expected<void, HwpxError> read_hwpx_header(std::string_view text, HwpContent& content);
// One section's paragraphs in order, table paragraphs included.
std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_section(HwpxContext& context, std::string_view text);

// Paragraphs up to the end tag named `end_name` or the end of input.
std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_paragraphs(HwpxContext& context,
                                                                         StrictXmlReader& reader,
                                                                         std::optional<std::string_view> end_name);
// From just after a "p" start tag: the paragraph, then its table paragraphs.
std::expected<std::vector<HwpParagraph>, HwpxError> read_hwpx_paragraph(HwpxContext& context, StrictXmlReader& reader,
                                                                        ParaHeading heading);
// From just after a "tbl" start tag to its end.
std::expected<HwpxTable, HwpxError> read_hwpx_table(HwpxContext& context, StrictXmlReader& reader);
// From just after a start tag of this local name past its matching end tag.
std::expected<void, HwpxError> skip_element(StrictXmlReader& reader, std::string_view local_name);
// From just after a "fieldBegin" start tag to its end: parameter names to texts.
std::expected<HwpxFieldParameters, HwpxError> read_field_parameters(StrictXmlReader& reader);
// A hyperlink command's target: the text before its first unescaped ';',
// each backslash escape replaced by the character it escapes, trimmed.
std::string link_target_from_command(std::string_view command);

}  // namespace nilvo
