#pragma once

// The metadata of an HTML page and its URLs: the head's title, canonical link,
// base element, meta elements and JSON-LD scripts, the root's language and the
// body's tag links, read into the text model's metadata record (its entries
// and the derived title, keywords, author, description, subject and dates),
// and the document and base URLs put on a built model, against which the
// model resolves relative link targets. URLs are only recorded, never fetched.
// Invariants: the seven element patterns are matched in one pass over the tree,
// in document order, names and values compared exactly; JSON-LD goes through
// the order-keeping JSON reader (its depth bound) and is flattened with an
// explicit stack, one value at most per scalar; every push is a hash probe, so
// the reading stays linear in the page; nothing fails or reports: what does
// not read leaves its entry or field empty.

#include "nilvo-html/src/tree/html_tree.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class Document;

// The elements the metadata reading looks at, in document order.
struct HtmlHeadMatches {
  std::optional<NodeId> base;       // the first "base" with an "href" inside a "head"
  std::optional<NodeId> title;      // the first "title" whose parent is a "head"
  std::vector<NodeId> canonical;    // "link" with "rel" exactly "canonical"
  std::vector<NodeId> version_of;   // "link" with "rel" exactly "dc:isVersionOf"
  std::vector<NodeId> meta;         // "meta" with a "content"
  std::vector<NodeId> tag_links;    // "a" whose "rel" has the word "tag"
  std::vector<NodeId> json_ld;      // "script" with "type" exactly "application/ld+json"
};

HtmlHeadMatches match_head_elements(const HtmlTree& tree);

// The page's metadata record, built from the empty one; never fails.
TextMetadata read_html_metadata(const HtmlTree& tree);
TextMetadata read_html_metadata(const HtmlTree& tree, const HtmlHeadMatches& matches);

// The first base element's "href" trimmed; none when there is none or it is empty.
std::optional<std::string> html_base_href(const HtmlTree& tree);
std::optional<std::string> html_base_href(const HtmlTree& tree, const HtmlHeadMatches& matches);

// The texts of a JSON value pushed under `key`: scalars as text (null gives
// nothing), an array's items under the same key, an object's scalar members
// under "key.member" (its arrays and objects skipped).
void flatten_json_ld(TextMetadata& metadata, MetadataIndex& index, std::string_view key, const Document& value);

// The document URL from the record's single "canonical" value, and the base
// URL from the base href, resolved against that canonical URL when it is
// absolute; the model keeps only absolute URLs. For `html_text` and for
// readers that build a model of their own from an HTML page's draft.
void install_html_urls(TextModel& model, const TextMetadata& metadata, std::optional<std::string_view> base_href);

}  // namespace nilvo
