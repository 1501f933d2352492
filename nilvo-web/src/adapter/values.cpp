// Values and connections: texts, the record's properties with the page text
// behind them, built-in attributes, links, terms and referrers (each page's
// lists kept, the caches emptied whole at their bound), links out of a page's
// text followed into the store, and origins.

#include "nilvo-web/src/adapter/adapter.hpp"

#include "nilvo-web/src/url/url.hpp"

#include "nilvo-engine/src/exec/identity/identity.hpp"

#include <array>

namespace nilvo {

namespace {

// Supplies the values and connections of a node: default value, properties, metadata, links in
// both directions, reference targets and origin. For a page the stored record is consulted first
// where it has an answer, and the text model fills in the rest; for a block the model answers and
// its nodes are turned back into ids. Link lists of whole pages are cached per page, while those
// of blocks are computed at each call. A reference leaving the text is looked up in the store, and
// one the store cannot resolve is reported as external.
constexpr std::array<std::string_view, 3> kTextAttributeNames = {"level", "lang", "form"};

// Missing text becomes no value here, which lets page_property go on to the page text.
// nullable_text gives an explicit null instead, for record fields that must stay present.
std::optional<Value> text_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return Value::text(*text);
}

Value count_value(std::uint64_t count) { return Value::integer(static_cast<std::int64_t>(count)); }

Value nullable_text(const std::optional<std::string>& text) { return text ? Value::text(*text) : Value::null(); }

}  // namespace

std::optional<NodeId> WebSource::model_node_as_id(const WebTextTarget& target, std::optional<NodeId> node) const {
  if (!node) return std::nullopt;
  const auto part = part_of_model_node(*target.model, *node);
  if (!part) return std::nullopt;
  return page_node(target.page, *part);
}

std::vector<Link> WebSource::model_links_as_ids(const WebTextTarget& target, std::vector<Link> links) const {
  std::vector<Link> out;
  out.reserve(links.size());
  // A link to a node that has no id, such as one that is neither root nor block, is dropped, so
  // the list can be shorter than the model's. The label is moved out, which is why links is taken
  // by value.
  for (Link& link : links)
    if (auto id = model_node_as_id(target, link.node)) out.push_back({std::move(link.label), *id});
  return out;
}

std::optional<Value> WebSource::default_value(NodeId node) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page) return std::nullopt;
  if (key->part != 0) {
    const auto target = text_target(node);
    return target ? target->model->default_value(target->node) : std::nullopt;
  }
  const auto record = page_record(key->page);
  if (!record) return std::nullopt;
  if (record->kind == PageKind::page || record->kind == PageKind::category) {
    if (auto model = text_model(record->id))
      if (auto text = model->default_value(model->root())) return text;
    // A page without a text value stops here and does not offer its title. A category goes on to
    // its title, and the kinds without text of their own start there.
    if (record->kind == PageKind::page) return std::nullopt;
  }
  return text_of(record->title);
}

// One switch over the first byte; the record answers first, the page text
// the names the record does not know or holds no value for.
std::optional<Value> WebSource::page_property(const PageRecord& record, std::string_view name) const {
  std::optional<Value> found;
  bool known = true;
  // An empty name has no first byte to read, so it is given a zero and lands in the default case.
  switch (name.empty() ? '\0' : name[0]) {
    case 'c':
      if (name == "categories") return text_list_value(record.categories);
      if (name == "category") found = text_of(record.category);
      else known = false;
      break;
    case 'd':
      if (name == "depth") return count_value(record.depth);
      if (name == "description") found = text_of(record.description);
      else known = false;
      break;
    case 'h':
      if (name == "href") found = text_of(record.url);
      else known = false;
      break;
    case 'i':
      if (name == "in_degree" || name == "in-degree") return count_value(record.in_degree);
      known = false;
      break;
    case 'l':
      // The link record exists for pages alone; a category asked for "link" goes on to its text
      // model. Missing fields are kept as null, so the three names are present in each such
      // record.
      if (name == "link" && record.kind == PageKind::page) {
        Fields fields;
        fields.push_back({"title", nullable_text(record.title)});
        fields.push_back({"href", nullable_text(record.url)});
        fields.push_back({"text", nullable_text(record.description)});
        return Value::record(std::move(fields));
      }
      known = false;
      break;
    case 'm':
      if (name == "modified") found = record.modified;
      else if (name == "mutual_degree" || name == "mutual-degree") return count_value(record.mutual_degree);
      else known = false;
      break;
    case 'o':
      if (name == "out_degree" || name == "out-degree") return count_value(record.out_degree);
      known = false;
      break;
    case 'p':
      if (name == "path") return Value::text(record.path);
      if (name == "pagerank") return Value::real(record.pagerank);
      if (name == "published") found = record.published;
      else known = false;
      break;
    case 'r':
      if (name == "redlinks") return count_value(record.redlinks);
      known = false;
      break;
    case 't':
      if (name == "tags") return text_list_value(record.tags);
      if (name == "title") found = text_of(record.title);
      else known = false;
      break;
    case 'u':
      if (name == "url") found = text_of(record.url);
      else known = false;
      break;
    default:
      known = false;
  }
  if (known && found) return found;
  // Kinds other than page and category have no text to ask, so for them the record's answer is
  // final.
  if (record.kind != PageKind::page && record.kind != PageKind::category) return std::nullopt;
  const auto model = text_model(record.id);
  return model ? model->property(model->root(), name) : std::nullopt;
}

std::optional<Value> WebSource::property(NodeId node, std::string_view name) const {
  const auto key = decode_node(node);
  if (!key) return std::nullopt;
  if (key->kind == WebNodeKind::site) {
    const SiteRecord* site = site_record(key->site);
    if (!site) return std::nullopt;
    if (name == "url" || name == "href") return Value::text(site->base_url);
    if (name == "host") return Value::text(site->host);
    if (name == "pages") return Value::integer(site->page_count);
    if (name == "links") return Value::integer(site->link_count);
    if (name == "snapshot") return text_of(site->snapshot);
    // A site has no text behind it, so a name not listed above ends here. Root, sites and
    // container nodes have no properties at all.
    return std::nullopt;
  }
  if (key->kind != WebNodeKind::page) return std::nullopt;
  if (key->part != 0) {
    const auto target = text_target(node);
    return target ? target->model->property(target->node, name) : std::nullopt;
  }
  const auto record = page_record(key->page);
  return record ? page_property(*record, name) : std::nullopt;
}

std::optional<Value> WebSource::metadata(NodeId node, std::string_view name) const {
  const auto key = decode_node(node);
  if (!key) return std::nullopt;
  switch (key->kind) {
    case WebNodeKind::root:
      // The root reports on the store as a whole, and these are the two names it knows.
      if (name == "n-sites") return count_value(page_store().sites().size());
      if (name == "lowering") return Value::text(std::string(page_store().lowering()));
      return std::nullopt;
    case WebNodeKind::site: {
      const SiteRecord* site = site_record(key->site);
      if (!site) return std::nullopt;
      if (name == "base") return Value::text(site->base_url);
      if (name == "hierarchy") return Value::text(site->hierarchy ? "categories" : "directories");
      if (name == "n-pages") return Value::integer(site->page_count);
      if (name == "n-links") return Value::integer(site->link_count);
      return std::nullopt;
    }
    case WebNodeKind::sites:
    case WebNodeKind::container:
      return std::nullopt;
    case WebNodeKind::page:
      break;
  }
  if (key->part != 0) {
    const auto target = text_target(node);
    return target ? target->model->metadata(target->node, name) : std::nullopt;
  }
  const auto record = page_record(key->page);
  if (!record) return std::nullopt;
  // These five names are answered for every page kind and hide the same names in the page text.
  // Below them just a page of kind page asks its model, so a category, whose properties do reach
  // its text, has no further metadata.
  if (name == "key") return Value::integer(record->id);
  if (name == "path") return Value::text(record->path);
  if (name == "rank") return Value::integer(record->tree_rank);
  if (name == "kind") return Value::text(std::string(page_kind_word(record->kind)));
  if (name == "depth") return count_value(record->depth);
  if (record->kind != PageKind::page) return std::nullopt;
  const auto model = text_model(record->id);
  return model ? model->metadata(model->root(), name) : std::nullopt;
}

std::span<const std::string_view> WebSource::metadata_names(NodeId node) const {
  const auto key = decode_node(node);
  // The result is a view, valid after the return because it points at a constant array that lives
  // as long as the program. Whole pages and the nodes above them list no names.
  if (key && key->kind == WebNodeKind::page && key->part != 0) return kTextAttributeNames;
  return {};
}

std::vector<Link> WebSource::page_links(const PageRecord& record) const {
  std::vector<Link> out;
  // Directories and tags have no outgoing links. The others are listed by relation in a fixed
  // order: links, categories, then tags and the redirect target, with a category stopping after
  // its categories.
  if (record.kind == PageKind::dir || record.kind == PageKind::tag) return out;
  const auto add = [&](PageRelation relation, std::string_view label) {
    // The last argument picks the direction: false follows the relation out of this page, and
    // page_backlinks passes true to find the pages that point at it.
    const std::vector<PageId> ids = page_store().related(record.id, relation, false);
    prefetch_records(ids);
    for (NodeId id : page_ids_as_nodes(ids)) out.push_back({std::string(label), id});
  };
  add(PageRelation::link, "link");
  add(PageRelation::category, "category");
  if (record.kind == PageKind::category) return out;
  add(PageRelation::tag, "tag");
  if (record.redirect_to)
    if (auto id = page_node(*record.redirect_to)) out.push_back({"redirect", *id});
  return out;
}

std::vector<Link> WebSource::page_backlinks(const PageRecord& record) const {
  std::vector<Link> out;
  const auto add = [&](PageRelation relation, std::string_view label) {
    const std::vector<PageId> ids = page_store().related(record.id, relation, true);
    prefetch_records(ids);
    for (NodeId id : page_ids_as_nodes(ids)) out.push_back({std::string(label), id});
  };
  // Members are labelled with their own kind and not with the relation, so a category's list tells
  // subcategories from pages. A member without a record is labelled as a page and stays in the
  // list.
  const auto add_members = [&](PageRelation relation) {
    for (PageId member : page_store().related(record.id, relation, true)) {
      const auto found = page_record(member);
      const std::string_view label = found ? page_kind_word(found->kind) : page_kind_word(PageKind::page);
      if (auto id = page_node(member)) out.push_back({std::string(label), *id});
    }
  };
  switch (record.kind) {
    // A redirect is treated as a page here, because both can be linked to and both can be the
    // target of another redirect. A directory has no referrers.
    case PageKind::page:
    case PageKind::redirect:
      add(PageRelation::link, "link");
      add(PageRelation::redirect, "redirect");
      break;
    case PageKind::category:
      add(PageRelation::link, "link");
      add_members(PageRelation::category);
      break;
    case PageKind::tag:
      add_members(PageRelation::tag);
      break;
    case PageKind::dir:
      break;
  }
  return out;
}

namespace {

// A cache past its bound is emptied whole before the list goes in.
void keep_list(std::unordered_map<PageId, std::vector<Link>, KeyedWordHash>& cache, std::size_t bound, PageId page,
               const std::vector<Link>& list) {
  if (cache.size() >= bound) cache.clear();
  cache.insert_or_assign(page, list);
}

}  // namespace

std::vector<Link> WebSource::links(NodeId node) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page) return {};
  if (key->part != 0) {
    const auto target = text_target(node);
    return target ? model_links_as_ids(*target, target->model->links(target->node)) : std::vector<Link>{};
  }
  // The cache is tried before the record, so a hit needs no store read. The list is returned as a
  // copy, so emptying the cache later does not touch what callers hold.
  if (auto found = references_.find(key->page); found != references_.end()) return found->second;
  const auto record = page_record(key->page);
  // A page without a record returns before keep_list, so the miss is not cached; an empty list
  // from an existing page is.
  if (!record) return {};
  std::vector<Link> list = page_links(*record);
  keep_list(references_, list_bound_, key->page, list);
  return list;
}

std::vector<Link> WebSource::backlinks(NodeId node) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page) return {};
  if (key->part != 0) {
    const auto target = text_target(node);
    return target ? model_links_as_ids(*target, target->model->backlinks(target->node)) : std::vector<Link>{};
  }
  if (auto found = referrers_.find(key->page); found != referrers_.end()) return found->second;
  const auto record = page_record(key->page);
  if (!record) return {};
  std::vector<Link> list = page_backlinks(*record);
  keep_list(referrers_, list_bound_, key->page, list);
  return list;
}

// A whole page knows two references, its redirect and its first category, and ignores the label. A
// block asks its model, first for a target inside the page and then for a reference that leaves
// it.
std::optional<NodeId> WebSource::resolve(NodeId node, std::string_view property,
                                         std::optional<std::string_view> label) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page) return std::nullopt;
  if (key->part == 0) {
    const auto record = page_record(key->page);
    if (!record) return std::nullopt;
    if (property == "redirect") return record->redirect_to ? page_node(*record->redirect_to) : std::nullopt;
    if (property == "category") {
      const std::vector<PageId> terms = page_store().related(record->id, PageRelation::category, false);
      return terms.empty() ? std::nullopt : page_node(terms.front());
    }
    return std::nullopt;
  }
  const auto target = text_target(node);
  if (!target) return std::nullopt;
  // Once the model finds an inside target the search ends, even when that target has no id and the
  // result is empty. The external lookup is for references with no target in the same text.
  if (auto inside = target->model->resolve(target->node, property, label)) return model_node_as_id(*target, inside);
  const auto leaving = target->model->external_reference(target->node, property, label);
  if (!leaving) return std::nullopt;
  // The reference is looked up like an address, so one with a fragment can lead to a block of
  // another stored page.
  return node_for_url(external_reference_text(*leaving));
}

std::optional<ExternalReference> WebSource::external_reference(NodeId node, std::string_view property,
                                                               std::optional<std::string_view> label) const {
  const auto target = text_target(node);
  if (!target) return std::nullopt;
  auto reference = target->model->external_reference(target->node, property, label);
  // A reference the store can resolve is withheld here, since for a block resolve follows it to a
  // node. A link to a stored page is thus not reported as external, and one to an unknown page is.
  if (!reference || page_store().resolve_url(external_reference_text(*reference))) return std::nullopt;
  return reference;
}

std::optional<NodeId> WebSource::resolve_fragment(NodeId base, std::string_view fragment) const {
  const auto target = text_target(base);
  if (!target) return std::nullopt;
  // The search starts at the base node's place in the model. A hit without an id gives nothing,
  // whereas node_for_url settles for the page in that case.
  return model_node_as_id(*target, target->model->resolve_fragment(target->node, fragment));
}

std::optional<std::string> WebSource::reference_property(NodeId node) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page || key->part == 0) return std::nullopt;
  const auto target = text_target(node);
  return target ? target->model->reference_property(target->node) : std::nullopt;
}

// The part of the id is not looked at, so a block has the same origin as its page. Nodes without
// an origin, including directories, categories, tags and redirects, return the record as
// constructed.
OriginRecord WebSource::origin(NodeId node) const {
  OriginRecord out;
  const auto key = decode_node(node);
  if (!key) return out;
  if (key->kind == WebNodeKind::site) {
    if (const SiteRecord* site = site_record(key->site)) out.source = site->base_url;
    return out;
  }
  if (key->kind != WebNodeKind::page) return out;
  const auto record = page_record(key->page);
  if (!record || record->kind != PageKind::page) return out;
  out.source = record->url;
  out.path = "/";
  out.dpid = record->path;
  // The modified value is used when it is an instant; with any other type, or none, the instant
  // fields keep their defaults. The tag test must come before as_instant.
  if (record->modified && record->modified->is(ValueTag::Instant)) {
    out.instant = record->modified->as_instant();
    out.instant_from = 0;
  }
  return out;
}

}  // namespace nilvo
