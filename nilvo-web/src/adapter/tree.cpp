// The tree operations: sites, containers, pages arranged by their parents and
// the nodes of each page's text, with name steps and kind-descendant steps put
// to the store as one question each.

#include "nilvo-web/src/adapter/adapter.hpp"

#include "nilvo-text/src/model/model.hpp"

#include <algorithm>
#include <array>

namespace nilvo {

namespace {

// Answers the tree questions about a node: children, parent, name, traits, and searches by name or
// kind. Each operation decodes the id and splits by kind: the upper levels come from the site list
// and fixed containers, a page with part 0 from its record, and other parts from the page's text
// model, whose nodes are turned back into ids. Reads of many pages fill the record cache before
// names and traits are asked one by one. The order of this array is the order in which a site's
// containers are listed and searched.
constexpr std::array<PageContainer, 3> kContainers = {PageContainer::pages, PageContainer::categories,
                                                      PageContainer::tags};
constexpr std::array<std::string_view, 3> kMarkers = {"noindex", "hiddencat", "disambiguation"};

bool is_marker(std::string_view tag) { return std::find(kMarkers.begin(), kMarkers.end(), tag) != kMarkers.end(); }

// Folds just A to Z, so other bytes must match exactly: ".HTML" equals ".html", but accented
// letters are not folded.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at) {
    char x = a[at], y = b[at];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The name without a final ".html" or ".htm" in any ASCII case.
std::string_view without_html_suffix(std::string_view name) {
  for (std::string_view suffix : {std::string_view(".html"), std::string_view(".htm")})
    if (name.size() >= suffix.size() && ascii_iequal(name.substr(name.size() - suffix.size()), suffix))
      return name.substr(0, name.size() - suffix.size());
  return name;
}

}  // namespace

std::vector<NodeId> WebSource::children(NodeId node) const {
  const auto key = decode_node(node);
  if (!key) return {};
  switch (key->kind) {
    case WebNodeKind::root:
      // The optional can be dereferenced because node_id has no failing path for the sites node,
      // and the same holds for a site node below. Containers can fail, so their ids are tested.
      return {*node_id({WebNodeKind::sites})};
    case WebNodeKind::sites: {
      std::vector<NodeId> out;
      for (const SiteRecord& site : page_store().sites()) out.push_back(*node_id({WebNodeKind::site, site.id}));
      return out;
    }
    case WebNodeKind::site: {
      std::vector<NodeId> out;
      if (!site_record(key->site)) return out;
      for (PageContainer container : kContainers)
        if (auto id = node_id({WebNodeKind::container, key->site, container})) out.push_back(*id);
      return out;
    }
    case WebNodeKind::container: {
      if (!site_record(key->site)) return {};
      // A missing parent asks the store for the pages directly under the container. Their records
      // are fetched together because callers such as children_named go on to read each child's
      // name.
      const std::vector<PageId> pages = page_store().children(key->site, key->container, std::nullopt);
      prefetch_records(pages);
      return page_ids_as_nodes(pages);
    }
    case WebNodeKind::page:
      break;
  }
  if (key->part == 0) {
    const auto record = page_record(key->page);
    return record ? page_children(*record) : std::vector<NodeId>{};
  }
  const auto target = text_target(node);
  if (!target) return {};
  const std::vector<NodeId> nodes = target->model->children(target->node);
  return model_nodes_as_ids(target->page, *target->model, nodes);
}

std::optional<std::string> WebSource::name(NodeId node) const {
  const auto key = decode_node(node);
  if (!key) return std::nullopt;
  switch (key->kind) {
    case WebNodeKind::root:
      return std::nullopt;
    case WebNodeKind::sites:
      return "sites";
    case WebNodeKind::site: {
      const SiteRecord* site = site_record(key->site);
      // A site the store does not list has an empty name rather than none, unlike a page without a
      // record, which gives no name at all.
      return site ? site->host : std::string();
    }
    case WebNodeKind::container:
      return std::string(page_container_word(key->container));
    case WebNodeKind::page:
      break;
  }
  if (key->part == 0) {
    const auto record = page_record(key->page);
    if (!record) return std::nullopt;
    return record->name;
  }
  const auto target = text_target(node);
  return target ? target->model->name(target->node) : std::nullopt;
}

std::optional<NodeId> WebSource::parent(NodeId node) const {
  const auto key = decode_node(node);
  if (!key) return std::nullopt;
  switch (key->kind) {
    case WebNodeKind::root:
      return std::nullopt;
    case WebNodeKind::sites:
      return NodeId{0};
    case WebNodeKind::site:
      return node_id({WebNodeKind::sites});
    case WebNodeKind::container:
      return node_id({WebNodeKind::site, key->site});
    case WebNodeKind::page:
      break;
  }
  if (key->part == 0) {
    const auto record = page_record(key->page);
    if (!record) return std::nullopt;
    // A page without a parent page hangs directly under its container, the reverse of the
    // top-level list in children.
    if (record->parent_id) return page_node(*record->parent_id);
    return node_id({WebNodeKind::container, record->site_id, record->container});
  }
  const auto target = text_target(node);
  if (!target) return std::nullopt;
  const auto up = target->model->parent(target->node);
  if (!up) return std::nullopt;
  // For a top-level block the model's parent is the root, which maps to part 0, so the result is
  // the page itself. A parent with no id of its own gives nothing.
  const auto part = part_of_model_node(*target->model, *up);
  if (!part) return std::nullopt;
  return page_node(target->page, *part);
}

// Lists the kind word first and then what the record implies. A category adds just its marker tags
// and the other non-page kinds add nothing; a page goes on to its category, tags, orphan state and
// the traits of its text. A page tagged "noindex" carries both the "tag:" form and the bare
// marker.
std::vector<std::string> WebSource::page_traits(const PageRecord& record) const {
  std::vector<std::string> out{std::string(page_kind_word(record.kind))};
  if (record.kind == PageKind::category) {
    for (const std::string& tag : record.tags)
      if (is_marker(tag)) out.push_back(tag);
    return out;
  }
  if (record.kind != PageKind::page) return out;
  if (record.category) out.push_back("category:" + normalize_identifier_text(*record.category));
  for (const std::string& tag : record.tags) {
    out.push_back("tag:" + normalize_identifier_text(tag));
    if (is_marker(tag)) out.push_back(tag);
  }
  if (record.in_degree == 0) out.push_back("orphan");
  if (auto model = text_model(record.id))
    for (std::string& trait : model->traits(model->root()))
      if (std::find(out.begin(), out.end(), trait) == out.end()) out.push_back(std::move(trait));
  return out;
}

std::vector<std::string> WebSource::traits(NodeId node) const {
  const auto key = decode_node(node);
  if (!key) return {};
  switch (key->kind) {
    case WebNodeKind::root:
    case WebNodeKind::sites:
    case WebNodeKind::container:
      return {};
    case WebNodeKind::site:
      return {"site"};
    case WebNodeKind::page:
      break;
  }
  if (key->part == 0) {
    const auto record = page_record(key->page);
    return record ? page_traits(*record) : std::vector<std::string>{};
  }
  const auto target = text_target(node);
  return target ? target->model->traits(target->node) : std::vector<std::string>{};
}

// Tests one word without building the list of page_traits. The order matters for cost: the
// record's fields settle kinds, tags, categories, markers and "orphan", and the text model is
// loaded just for words left after that. A new trait in page_traits has to be added here too.
bool WebSource::page_has_trait(const PageRecord& record, std::string_view word) const {
  if (word == page_kind_word(record.kind)) return true;
  if (record.kind == PageKind::category) return is_marker(word) && std::ranges::find(record.tags, word) != record.tags.end();
  if (record.kind != PageKind::page) return false;
  if (word.starts_with("tag:")) {
    // The 4 is the length of "tag:", as 9 below is that of "category:". The tag is normalized but
    // the word is not, so callers must pass the rest in normalized form.
    const std::string_view rest = word.substr(4);
    return std::ranges::any_of(record.tags, [&](const std::string& tag) { return normalize_identifier_text(tag) == rest; });
  }
  if (word.starts_with("category:"))
    return record.category && normalize_identifier_text(*record.category) == word.substr(9);
  if (is_marker(word)) return std::ranges::find(record.tags, word) != record.tags.end();
  if (word == "orphan") return record.in_degree == 0;
  const auto model = text_model(record.id);
  return model && model->has_trait(model->root(), word);
}

bool WebSource::has_trait(NodeId node, std::string_view word) const {
  const auto key = decode_node(node);
  if (!key) return false;
  if (key->kind == WebNodeKind::page) {
    if (key->part == 0) {
      const auto record = page_record(key->page);
      return record && page_has_trait(*record, word);
    }
    const auto target = text_target(node);
    return target && target->model->has_trait(target->node, word);
  }
  // Nodes above the pages carry at most one trait, so building the list costs little.
  const std::vector<std::string> all = traits(node);
  return std::find(all.begin(), all.end(), word) != all.end();
}

// A page answers to several names: its kind word, its stored name, that name without an HTML
// suffix, and its title. "Intro.HTML" is matched by "Intro.HTML" and "Intro" but not by "intro",
// since case is ignored in the suffix alone. Other nodes have the one name, and the root, having
// none, matches nothing.
bool WebSource::name_is(NodeId node, std::string_view text) const {
  const auto key = decode_node(node);
  if (!key) return false;
  if (key->kind != WebNodeKind::page) return name(node) == std::optional<std::string>(std::string(text));
  if (key->part != 0) {
    const auto target = text_target(node);
    return target && target->model->name(target->node) == std::optional<std::string>(std::string(text));
  }
  const auto record = page_record(key->page);
  if (!record) return false;
  if (text == page_kind_word(record->kind) || text == record->name) return true;
  if (record->kind == PageKind::page && without_html_suffix(record->name) == text &&
      without_html_suffix(record->name).size() != record->name.size())
    return true;
  return record->title && *record->title == text;
}

std::vector<NodeId> WebSource::page_children_named(const PageRecord& record, std::string_view name) const {
  std::vector<NodeId> out;
  if (record.kind != PageKind::page) {
    std::vector<PageId> pages = page_store().child_by_name(record.site_id, record.container, record.id, name);
    // The suffixed name is tried when the plain one finds nothing, and just among pages: "intro"
    // then looks for "intro.html". Categories and tags get no second question.
    if (pages.empty() && record.container == PageContainer::pages)
      pages = page_store().child_by_name(record.site_id, record.container, record.id, std::string(name) + ".html");
    prefetch_records(pages);
    out = page_ids_as_nodes(pages);
  }
  if (record.kind == PageKind::page || record.kind == PageKind::category) {
    if (auto model = text_model(record.id)) {
      std::vector<NodeId> nodes = model->children(model->root());
      // Blocks are filtered while they are still model nodes, because the names are asked of the
      // model and not of the ids.
      std::erase_if(nodes, [&](NodeId at) { return model->name(at) != std::optional<std::string>(std::string(name)); });
      for (NodeId id : model_nodes_as_ids(record.id, *model, nodes)) out.push_back(id);
    }
  }
  return out;
}

std::vector<NodeId> WebSource::children_named(NodeId node, std::string_view name) const {
  const auto key = decode_node(node);
  if (!key) return {};
  const bool kind_word = page_kind_of_word(name).has_value();
  // The slow path: list all children and test each with name_is. It is needed where name_is
  // accepts more than the name question covers, above all the kind words.
  const auto filtered = [&] {
    std::vector<NodeId> all = children(node);
    std::erase_if(all, [&](NodeId child) { return !name_is(child, name); });
    return all;
  };
  switch (key->kind) {
    case WebNodeKind::root:
    case WebNodeKind::sites:
    case WebNodeKind::site:
      return filtered();
    case WebNodeKind::container: {
      // A kind word such as that of a directory is meant to match pages by what they are, so it
      // takes the path through name_is instead of the store's search by name.
      if (kind_word) return filtered();
      if (!site_record(key->site)) return {};
      std::vector<PageId> pages = page_store().child_by_name(key->site, key->container, std::nullopt, name);
      if (pages.empty() && key->container == PageContainer::pages)
        pages = page_store().child_by_name(key->site, key->container, std::nullopt, std::string(name) + ".html");
      prefetch_records(pages);
      return page_ids_as_nodes(pages);
    }
    case WebNodeKind::page:
      break;
  }
  if (key->part == 0) {
    const auto record = page_record(key->page);
    if (!record) return {};
    // A page of kind page has blocks but no child pages, so a kind word can match there just as a
    // block's name, and the ordinary name search is enough.
    if (kind_word && record->kind != PageKind::page) return filtered();
    return page_children_named(*record, name);
  }
  const auto target = text_target(node);
  if (!target) return {};
  std::vector<NodeId> nodes = target->model->children(target->node);
  std::erase_if(nodes, [&](NodeId at) { return target->model->name(at) != std::optional<std::string>(std::string(name)); });
  return model_nodes_as_ids(target->page, *target->model, nodes);
}

// Puts a kind search to the store as one question per container instead of walking the tree. No
// value means the question is not answered here: the word is no page kind, the id does not decode,
// or the node is text or a page that is neither directory nor category. An empty list means it was
// answered and nothing matched.
std::optional<std::vector<DepthPair>> WebSource::descendants_with_trait(NodeId node, std::string_view word) const {
  const auto kind = page_kind_of_word(word);
  const auto key = decode_node(node);
  if (!kind || !key) return std::nullopt;
  struct Question {
    std::uint32_t site;
    PageContainer container;
    std::optional<PageId> start;
    // The levels between the asked node and the container, added to the depth the store reports.
    // From the root these are sites, site and container, so a hit at store depth 1 comes out at 3
    // + 1 = 4.
    std::uint64_t added;
  };
  std::vector<Question> questions;
  const auto every_container = [&](std::uint32_t site, std::uint64_t added) {
    // Such a site has no container ids, so children shows nothing below it, and the search leaves
    // it out as well.
    if (site > web_max_container_site) return;
    for (PageContainer container : kContainers) questions.push_back({site, container, std::nullopt, added});
  };
  switch (key->kind) {
    case WebNodeKind::root:
    case WebNodeKind::sites:
      for (const SiteRecord& site : page_store().sites())
        every_container(site.id, key->kind == WebNodeKind::root ? 3 : 2);
      break;
    case WebNodeKind::site:
      if (site_record(key->site)) every_container(key->site, 1);
      break;
    case WebNodeKind::container:
      if (site_record(key->site)) questions.push_back({key->site, key->container, std::nullopt, 0});
      break;
    case WebNodeKind::page: {
      if (key->part != 0) return std::nullopt;
      const auto record = page_record(key->page);
      if (!record || (record->kind != PageKind::dir && record->kind != PageKind::category)) return std::nullopt;
      questions.push_back({record->site_id, record->container, record->id, 0});
      break;
    }
  }
  std::vector<DepthPair> out;
  for (const Question& question : questions) {
    const std::vector<PageDepth> found =
        page_store().descendants_of_kind(question.site, question.container, question.start, *kind);
    std::vector<PageId> missing;
    for (const PageDepth& hit : found) {
      if (auto id = page_node(hit.id)) out.push_back({*id, question.added + hit.depth});
      if (!cached_record(hit.id)) missing.push_back(hit.id);
    }
    // This calls fetch_records directly, so even one missing record is read now, before the caller
    // looks at the hits.
    fetch_records(missing);
  }
  return out;
}

}  // namespace nilvo
