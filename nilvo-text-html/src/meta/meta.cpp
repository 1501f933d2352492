// The page's metadata record from the matched head elements, JSON-LD
// flattening, and the document and base URLs installed on a built model.

#include "nilvo-text-html/src/meta/meta.hpp"

#include "nilvo-text-html/src/html/html.hpp"

#include "nilvo-base/src/target/target.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-json/src/decode/structured.hpp"
#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace nilvo {

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Appends every text run below the element, in document order, while the
// budget of nodes and bytes lasts; false once it ran out. Nested tag links
// (which table cells let the parser make) would otherwise read their content
// once per enclosing link.
bool append_all_text(const HtmlTree& tree, NodeId element, std::string& out, std::size_t& budget) {
  // One frame per element being read; the explicit stack keeps deeply nested markup from using up
  // the call stack.
  struct Open {
    NodeId node;
    // Index of the child to read next, so the walk resumes after a nested element where it left
    // its parent.
    std::size_t next = 0;
  };
  std::vector<Open> open{{element}};
  while (!open.empty()) {
    Open& top = open.back();
    const HtmlNode& node = tree.nodes[top.node];
    if (top.next == node.content.size()) {
      open.pop_back();
      continue;
    }
    // Each child costs one unit and a text run also costs its length in bytes, so elements without
    // text use up the budget too.
    if (budget == 0) return false;
    --budget;
    const HtmlChild& child = node.content[top.next++];
    if (const auto* run = std::get_if<HtmlTextRun>(&child)) {
      // Tested before the subtraction because the budget is unsigned and would wrap round. A run
      // that does not fit is left out whole, while the runs before it stay in the output.
      if (run->text.size() > budget) return false;
      budget -= run->text.size();
      out += run->text;
      continue;
    }
    const std::uint64_t slot = std::get<HtmlElementSlot>(child).index;
    if (slot >= node.elements.size()) continue;
    const NodeId kid = node.elements[static_cast<std::size_t>(slot)];
    // Taking only ids above the parent's means that no chain of slots can lead back to an open
    // element, so the walk ends. The push may move the stack's storage, so `top` must not be used
    // after it.
    if (kid < tree.nodes.size() && kid > top.node) open.push_back({kid});  // pre-order ids grow downwards
  }
  return true;
}

// A CSS word match: the value split at ASCII white space.
bool has_css_word(std::string_view value, std::string_view word) noexcept {
  constexpr std::string_view kBlank = " \t\n\f\r";
  for (std::size_t from = value.find_first_not_of(kBlank); from != std::string_view::npos;) {
    // The last word has no blank after it, so the end is clamped to the value's size. For
    // "nofollow tag" the words are [0, 8) and [9, 12), and the second matches "tag"; "tags" would
    // not, since whole words are compared.
    const std::size_t end = std::min(value.find_first_of(kBlank, from), value.size());
    if (value.substr(from, end - from) == word) return true;
    from = value.find_first_not_of(kBlank, end);
  }
  return false;
}

std::string element_text(const HtmlTree& tree, NodeId element) {
  std::string text;
  // The largest size stands for no limit in practice; this suits a title or script that is read
  // once, while tag links share a real budget.
  std::size_t unbounded = static_cast<std::size_t>(-1);
  append_all_text(tree, element, text, unbounded);
  return text;
}

// The place of the first entry whose key is one of the candidates ignoring
// ASCII case, the earlier candidate winning: one pass over the entries.
const std::string* first_candidate_value(const Entries& entries, std::span<const std::string_view> candidates) {
  std::size_t best = candidates.size();
  const std::string* found = nullptr;
  for (const auto& [key, values] : entries) {
    // Only candidates better than the best so far are tried, so the rank can only improve. With
    // "og:description" entered before "description", the first match sets `best` to 1 and the
    // second lowers it to 0, after which no entry can replace it.
    for (std::size_t at = 0; at < best; ++at) {
      // An entry without values does not count as found, so a later candidate can still win.
      if (!ascii_fold_equal(key, candidates[at]) || values.empty()) continue;
      best = at;
      found = &values.front();
      break;
    }
  }
  return found;
}

// Takes the pointer from the candidate search as it is: null, like a text that does not parse,
// gives no value.
std::optional<Value> instant_of(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  const auto instant = parse_instant(trim_white_space(*text));
  if (!instant) return std::nullopt;
  return Value::instant(*instant);
}

void push_keyword_candidates(TextMetadata& metadata, MetadataIndex& index, std::string_view key, bool split) {
  std::vector<std::string_view> candidates;
  for (const auto& [name, values] : metadata.entries) {
    if (!ascii_fold_equal(name, key)) continue;
    for (const std::string& value : values) {
      if (!split) {
        candidates.push_back(value);
        continue;
      }
      std::size_t from = 0;
      // Pieces are handed on untrimmed and empty ones are kept: "a, b" gives "a" and " b". A value
      // without a comma goes through whole by the push after the loop.
      for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1)
        candidates.push_back(std::string_view(value).substr(from, comma - from));
      candidates.push_back(std::string_view(value).substr(from));
    }
  }
  // The tags are not entries, so the views stay valid while they are pushed.
  for (std::string_view candidate : candidates) push_metadata_tag(metadata, index, candidate);
}

// Text that is not readable JSON adds nothing. The root may be one object or an array of objects;
// other items of a root array, nested arrays included, are skipped.
void read_json_ld(TextMetadata& metadata, MetadataIndex& index, std::string_view text) {
  const std::optional<Document> document = read_json_document(text);
  if (!document) return;
  const auto flatten_item = [&](const Document& item) {
    if (!item.is(DocumentKind::Object)) return;
    std::string key;
    for (const DocumentMember& member : item.as_object()) {
      if (member.name.view() == "@context") continue;
      // The prefix keeps JSON-LD names apart from meta names and is what the candidate lists look
      // for: {"author": {"name": "X"}} ends up as "schema:author.name".
      key.assign("schema:").append(member.name.view());
      flatten_json_ld(metadata, index, key, member.value);
    }
  };
  if (document->is(DocumentKind::Array)) {
    for (const Document& item : document->as_array()) flatten_item(item);
  } else {
    flatten_item(*document);
  }
}

// In this and the following lists the order is the priority: the first key that has a value wins,
// wherever its entry stands in the page.
constexpr std::array<std::string_view, 2> kSubjectKeys = {"article:section", "schema:articleSection"};
constexpr std::array<std::string_view, 3> kDescriptionKeys = {"description", "og:description", "schema:description"};
constexpr std::array<std::string_view, 6> kAuthorKeys = {"author",         "DC.creator",         "dc.creator",
                                                         "article:author", "schema:author.name", "schema:author"};
// "date" last: LibreOffice writes a document's own date property so.
constexpr std::array<std::string_view, 5> kPublishedKeys = {"article:published_time", "dc.date", "dcterms.date",
                                                            "schema:datePublished", "date"};
constexpr std::array<std::string_view, 2> kModifiedKeys = {"article:modified_time", "schema:dateModified"};
constexpr std::array<std::string_view, 3> kTitleKeys = {"og:title", "schema:headline", "schema:name"};

// Copies the text because the pointer leads into the record's own entries.
std::optional<std::string> copy_of(const std::string* value) {
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace

HtmlHeadMatches match_head_elements(const HtmlTree& tree) {
  HtmlHeadMatches out;
  // The names are looked up once for the whole scan, so the loop compares ids instead of strings.
  const auto id = [&](std::string_view name) { return name_table_lookup(tree.names, name); };
  const auto head = id("head"), base = id("base"), title = id("title"), link = id("link"), meta = id("meta"),
             a = id("a"), script = id("script");
  const auto href = id("href"), rel = id("rel"), content = id("content"), type = id("type");
  const HtmlElements html(tree);
  // A name the page never uses has no id and must match nothing. Without the first test, an
  // unnamed parent node would compare equal to a missing "head".
  const auto is = [](const HtmlNode& node, std::optional<std::uint32_t> name) { return name && node.name == name; };
  // Node ids are in pre-order, so one pass over them is document order and a
  // parent is always seen before its children.
  std::vector<std::uint8_t> in_head(tree.nodes.size(), 0);
  for (NodeId at = 0; at < tree.nodes.size(); ++at) {
    const HtmlNode& node = tree.nodes[at];
    if (!node.name) continue;
    // The node's own id stands for "no usable parent". Accepting only smaller parent ids ensures
    // that the parent's `in_head` flag is already set when it is read.
    const NodeId parent = node.parent && *node.parent < at ? *node.parent : at;
    const bool parent_is_head = parent != at && is(tree.nodes[parent], head);
    // Marks everything below a head at any depth, but not the head itself.
    in_head[at] = parent != at && (in_head[parent] || parent_is_head);
    if (is(node, base)) {
      // A base without an "href" is passed over and does not block a later one that has it.
      if (!out.base && in_head[at] && html.attribute_named(at, href)) out.base = at;
    } else if (is(node, title)) {
      if (!out.title && parent_is_head) out.title = at;
    } else if (is(node, link)) {
      const auto words = html.attribute_named(at, rel);
      // The whole attribute is compared, so a "rel" of several words is not taken here, unlike the
      // word match for tag links below.
      if (words == std::optional<std::string_view>("canonical")) {
        out.canonical.push_back(at);
      } else if (words == std::optional<std::string_view>("dc:isVersionOf")) {
        out.version_of.push_back(at);
      }
    } else if (is(node, meta)) {
      if (html.attribute_named(at, content)) out.meta.push_back(at);
    } else if (is(node, a)) {
      if (const auto words = html.attribute_named(at, rel); words && has_css_word(*words, "tag"))
        out.tag_links.push_back(at);
    } else if (is(node, script)) {
      if (html.attribute_named(at, type) == std::optional<std::string_view>("application/ld+json"))
        out.json_ld.push_back(at);
    }
  }
  return out;
}

TextMetadata read_html_metadata(const HtmlTree& tree) { return read_html_metadata(tree, match_head_elements(tree)); }

// The matches hold node ids, so they must come from this same tree. Entries are gathered first,
// then the tags, then the single fields, since each stage reads what the earlier ones recorded.
TextMetadata read_html_metadata(const HtmlTree& tree, const HtmlHeadMatches& matches) {
  const HtmlElements html(tree);
  TextMetadata metadata;
  MetadataIndex index;
  if (matches.title) {
    std::string title = normalize_text_run(element_text(tree, *matches.title));
    // A title that is empty after normalizing leaves the field unset, which lets the fallback keys
    // at the end supply one.
    if (!title.empty()) {
      push_metadata_value(metadata, index, "title", title);
      metadata.title = std::move(title);
    }
  }
  if (const auto top = html.top())
    if (const auto lang = html.attribute(*top, "lang")) push_metadata_value(metadata, index, "lang", *lang);
  // Only the first canonical link that has an "href" is recorded.
  for (NodeId link : matches.canonical) {
    if (const auto href = html.attribute(link, "href")) {
      push_metadata_value(metadata, index, "canonical", *href);
      break;
    }
  }
  for (NodeId meta : matches.meta) {
    // "name" takes precedence over "property"; an element with neither is dropped.
    auto key = html.attribute(meta, "name");
    if (!key) key = html.attribute(meta, "property");
    if (!key) continue;
    const std::string_view content = html.attribute(meta, "content").value_or("");
    if (*key != "author" || content.find(';') == std::string_view::npos) {
      push_metadata_value(metadata, index, *key, content);
      continue;
    }
    // Office exports name several authors in one field, parted by ";".
    for (std::string_view rest = content;;) {
      // "Ann; Bob;" gives "Ann" and "Bob": the empty piece after the last ";" is dropped. Without
      // a further ";" the cut is `npos` and the piece is all that remains.
      const std::size_t cut = rest.find(';');
      const std::string_view name = trim_white_space(rest.substr(0, cut));
      if (!name.empty()) push_metadata_value(metadata, index, *key, name);
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  // Two passes' worth of nodes and bytes and a megabyte for all tag links
  // together: far above what links that do not nest can use.
  std::size_t budget = std::size_t{1} << 20;
  for (const HtmlNode& node : tree.nodes) {
    budget += 2 * (node.content.size() + 1);
    for (const HtmlChild& child : node.content)
      if (const auto* run = std::get_if<HtmlTextRun>(&child)) budget += 2 * run->text.size();
  }
  for (NodeId link : matches.tag_links) {
    std::string text;
    // The budget is shared by all links. Once it runs out, the partly read text and the remaining
    // links are dropped, while the entries already pushed stay.
    if (!append_all_text(tree, link, text, budget)) break;
    push_metadata_value(metadata, index, "rel:tag", text);
  }
  for (NodeId script : matches.json_ld) read_json_ld(metadata, index, element_text(tree, script));

  // Has to follow every entry push, since the tags are collected from the entries. Only the
  // keyword fields are split: an "article:tag" of "Paris, France" stays one tag.
  push_keyword_candidates(metadata, index, "keywords", true);
  push_keyword_candidates(metadata, index, "schema:keywords", true);
  push_keyword_candidates(metadata, index, "article:tag", false);
  push_keyword_candidates(metadata, index, "rel:tag", false);

  const Entries& entries = metadata.entries;
  metadata.category = copy_of(first_candidate_value(entries, kSubjectKeys));
  metadata.description = copy_of(first_candidate_value(entries, kDescriptionKeys));
  metadata.author = copy_of(first_candidate_value(entries, kAuthorKeys));
  // Only the best-ranked date is parsed; if it does not read as an instant the field stays empty
  // and no lower key is tried.
  metadata.published = instant_of(first_candidate_value(entries, kPublishedKeys));
  metadata.modified = instant_of(first_candidate_value(entries, kModifiedKeys));
  // The page's own title element wins over the keys from meta elements and JSON-LD.
  if (!metadata.title) metadata.title = copy_of(first_candidate_value(entries, kTitleKeys));
  return metadata;
}

std::optional<std::string> html_base_href(const HtmlTree& tree) {
  return html_base_href(tree, match_head_elements(tree));
}

std::optional<std::string> html_base_href(const HtmlTree& tree, const HtmlHeadMatches& matches) {
  if (!matches.base) return std::nullopt;
  const HtmlElements html(tree);
  const std::string_view href = trim_white_space(html.attribute(*matches.base, "href").value_or(""));
  // A blank "href" counts as none, and no later base element is tried, since the match holds only
  // the first.
  if (href.empty()) return std::nullopt;
  return std::string(href);
}

void flatten_json_ld(TextMetadata& metadata, MetadataIndex& index, std::string_view key, const Document& value) {
  std::vector<const Document*> pending{&value};
  std::string member_key;
  while (!pending.empty()) {
    const Document& at = *pending.back();
    pending.pop_back();
    if (at.is(DocumentKind::Array)) {
      const DocumentItems items = at.as_array();
      // Pushed in reverse so that they are popped in document order: ["a", ["b", "c"]] yields a,
      // b, c, all under the same key.
      for (auto item = items.rbegin(); item != items.rend(); ++item) pending.push_back(&*item);
    } else if (at.is(DocumentKind::Object)) {
      for (const DocumentMember& member : at.as_object()) {
        const auto text = document_scalar_text(member.value);
        // Arrays and objects inside an object have no scalar text, so flattening goes only one
        // member level below the key.
        if (!text) continue;
        member_key.assign(key).append(".").append(member.name.view());
        push_metadata_value(metadata, index, member_key, *text);
      }
    } else if (const auto text = document_scalar_text(at)) {
      push_metadata_value(metadata, index, key, *text);
    }
  }
}

void install_html_urls(TextModel& model, const TextMetadata& metadata, std::optional<std::string_view> base_href) {
  std::optional<std::string> canonical;
  // A value with any other tag than text is treated as no canonical URL.
  if (auto value = metadata_value(metadata.entries, "canonical"); value && value->tag() == ValueTag::Text)
    canonical = value->as_text();
  if (canonical) set_text_base_url(model, *canonical);
  // Without a base href only the document URL, if there is one, has been set.
  if (!base_href) return;
  if (canonical) {
    if (const auto document_url = parse_url(*canonical)) {
      if (const auto resolved = parse_url(*base_href, &*document_url)) {
        set_text_base_href(model, serialize_url(*resolved));
        return;
      }
    }
  }
  // Reached when there is no canonical URL, or when it or the base href does not parse; the href
  // is then handed over unresolved.
  set_text_base_href(model, *base_href);
}

}  // namespace nilvo
