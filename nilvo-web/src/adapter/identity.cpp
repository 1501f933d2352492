// Node identity and the caches beside the store: the page-handle table, the
// record cache, the text models, and the routines the operations share.

#include "nilvo-web/src/adapter/adapter.hpp"

#include "nilvo-text-html/src/html/html.hpp"
#include "nilvo-text/src/model/model.hpp"

#include <algorithm>
#include <limits>

namespace nilvo {

namespace {

// Packs a node of the web source into one integer, unpacks it again, and caches what the store
// returns. An id holds a kind, a number and a text part; for a page the number is an index into a
// table filled as pages are first seen, so page ids have meaning just within the WebSource that
// issued them. Operations decode the node first, then take its record through page_record or its
// text through text_target. The table and the caches are written from const methods, so a lookup
// can change state.
constexpr NodeId kNumberMask = (NodeId{1} << 32) - 1;

// The number is cut to 32 bits but the part is not masked, so a part above web_max_text_part would
// reach past the bits decode_node reads as the part. page_node checks it before calling.
NodeId compose(WebNodeKind kind, std::uint64_t number, std::uint32_t part) {
  return (static_cast<NodeId>(kind) << web_kind_shift) | ((number & kNumberMask) << web_number_shift) | part;
}

}  // namespace

WebSource::WebSource(const PageStore& store) : store_(store) {}

std::optional<NodeId> WebSource::node_id(const WebNodeKey& key) const {
  switch (key.kind) {
    case WebNodeKind::root:
      return NodeId{0};
    case WebNodeKind::sites:
      return compose(WebNodeKind::sites, 0, 0);
    case WebNodeKind::site:
      return compose(WebNodeKind::site, key.site, 0);
    case WebNodeKind::container:
      // Site and container share the 32-bit number as site * 4 + container. Site 2^30 would give
      // 2^32, which the mask in compose turns into 0, the number belonging to site 0, so a site
      // past the limit gets no container id.
      if (key.site > web_max_container_site) return std::nullopt;
      return compose(WebNodeKind::container, std::uint64_t{key.site} * 4 + static_cast<std::uint64_t>(key.container), 0);
    case WebNodeKind::page:
      return page_node(key.page, key.part);
  }
  return std::nullopt;
}

std::optional<NodeId> WebSource::page_node(PageId page, std::uint32_t part) const {
  if (part > web_max_text_part) return std::nullopt;
  std::uint32_t handle = 0;
  // A page keeps the handle it was given first, so asking twice gives the same id. The handle is
  // the position in handles_, hence entries must not be removed or reordered, and both tables must
  // grow together.
  if (auto found = handle_index_.find(page); found != handle_index_.end()) {
    handle = found->second;
  } else {
    // The last handle given out is 2^32 - 1, the largest that fits kNumberMask. After that a new
    // page gets no id, while pages already in the table still do.
    if (handles_.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    handle = static_cast<std::uint32_t>(handles_.size());
    handles_.push_back(page);
    handle_index_.emplace(page, handle);
  }
  return compose(WebNodeKind::page, handle, part);
}

// Refuses ids whose fields do not fit their kind, such as a site with a text part or a page handle
// not yet issued. Success does not mean that the site, page or block exists; callers look that up
// themselves.
std::optional<WebNodeKey> WebSource::decode_node(NodeId node) const {
  const std::uint64_t kind = node >> web_kind_shift;
  const std::uint64_t number = (node >> web_number_shift) & kNumberMask;
  const auto part = static_cast<std::uint32_t>(node & web_max_text_part);
  WebNodeKey key;
  switch (kind) {
    case 0:
      if (node != 0) return std::nullopt;
      return key;
    case 1:
      if (number != 0 || part != 0) return std::nullopt;
      key.kind = WebNodeKind::sites;
      return key;
    case 2:
      if (part != 0) return std::nullopt;
      key.kind = WebNodeKind::site;
      key.site = static_cast<std::uint32_t>(number);
      return key;
    case 3:
      // Site 5 with container value 2 is packed as 22, and 22 / 4 = 5 with 22 % 4 = 2 gives both
      // back. Remainder 3 stands for no container, so 23 is refused.
      if (part != 0 || number % 4 > 2) return std::nullopt;
      key.kind = WebNodeKind::container;
      key.site = static_cast<std::uint32_t>(number / 4);
      key.container = static_cast<PageContainer>(number % 4);
      return key;
    case 4:
      if (number >= handles_.size()) return std::nullopt;
      key.kind = WebNodeKind::page;
      key.page = handles_[static_cast<std::size_t>(number)];
      key.part = part;
      return key;
    default:
      return std::nullopt;
  }
}

const SiteRecord* WebSource::site_record(std::uint32_t site) const {
  for (const SiteRecord& record : store_.sites())
    if (record.id == site) return &record;
  return nullptr;
}

void WebSource::enter_record(PageRecord record) const {
  const PageId id = record.id;
  records_.insert_or_assign(id, std::make_shared<const PageRecord>(std::move(record)));
}

// The record is shared, so one a caller holds stays alive when a later read empties the cache. A
// page the store does not have gives null and is not remembered, so the next call asks the store
// again.
std::shared_ptr<const PageRecord> WebSource::page_record(PageId page) const {
  if (auto found = records_.find(page); found != records_.end()) return found->second;
  std::optional<PageRecord> record = store_.page(page);
  if (!record) return nullptr;
  auto shared = std::make_shared<const PageRecord>(std::move(*record));
  if (records_.size() >= record_bound_) records_.clear();
  records_.insert_or_assign(page, shared);
  return shared;
}

void WebSource::fetch_records(std::span<const PageId> pages) const {
  for (std::size_t from = 0; from < pages.size(); from += web_bulk_read) {
    const std::size_t count = std::min(web_bulk_read, pages.size() - from);
    std::vector<PageRecord> fetched = store_.pages(pages.subspan(from, count));
    // Room is made before the slice goes in, so its records are not dropped halfway. A long list
    // can push out its own earlier slices, which costs a second read in page_record but changes no
    // result.
    if (fetched.size() + records_.size() > record_bound_) records_.clear();
    for (PageRecord& record : fetched) enter_record(std::move(record));
  }
}

void WebSource::prefetch_records(std::span<const PageId> pages) const {
  std::vector<PageId> missing;
  for (PageId page : pages)
    if (!records_.contains(page)) missing.push_back(page);
  // A single missing record is left to page_record, which reads it on demand; the bulk read begins
  // at two.
  if (missing.size() >= 2) fetch_records(missing);
}

std::shared_ptr<const TextModelAdapter> WebSource::text_model(PageId page) const {
  if (auto found = models_.find(page); found != models_.end()) return found->second;
  std::optional<std::string> html = store_.html(page);
  if (!html) return nullptr;
  auto model = html_text(*html);
  if (!model) return nullptr;
  if (auto record = page_record(page)) {
    // These are set while the model is still mutable, since it is const once shared below. If the
    // page has no record, the model is kept without them.
    if (record->url) set_text_base_url(*model, *record->url);
    set_text_source_name(*model, record->path);
  }
  auto shared = std::make_shared<const TextModelAdapter>(std::move(*model));
  models_.emplace(page, shared);
  return shared;
}

// Part 0 stands for the whole page, so blocks are shifted by one: a block numbered 7 becomes part
// 8, and text_target subtracts the one again. The test is >= because node + 1 must not pass
// web_max_text_part. A node that is neither root nor block has no id.
std::optional<std::uint32_t> WebSource::part_of_model_node(const TextModelAdapter& model, NodeId node) const {
  if (node == model.root()) return 0;
  if (decode(node).kind != TextNodeKind::block || node >= web_max_text_part) return std::nullopt;
  return static_cast<std::uint32_t>(node + 1);
}

std::vector<NodeId> WebSource::model_nodes_as_ids(PageId page, const TextModelAdapter& model,
                                                  std::span<const NodeId> nodes) const {
  std::vector<NodeId> out;
  out.reserve(nodes.size());
  for (NodeId node : nodes)
    if (auto part = part_of_model_node(model, node))
      if (auto id = page_node(page, *part)) out.push_back(*id);
  return out;
}

std::vector<NodeId> WebSource::page_ids_as_nodes(std::span<const PageId> pages) const {
  std::vector<NodeId> out;
  out.reserve(pages.size());
  for (PageId page : pages)
    if (auto id = page_node(page)) out.push_back(*id);
  return out;
}

std::optional<WebTextTarget> WebSource::text_target(NodeId node) const {
  const auto key = decode_node(node);
  if (!key || key->kind != WebNodeKind::page) return std::nullopt;
  auto model = text_model(key->page);
  if (!model) return std::nullopt;
  const NodeId model_node = key->part == 0 ? model->root() : NodeId{key->part} - 1;
  // decode_node accepts whatever part number the id carries, so the block has to be confirmed in
  // the model before it is used. Part 0 is the root and needs no check.
  if (key->part != 0 && !model->is_attached(model_node)) return std::nullopt;
  return WebTextTarget{std::move(model), key->page, model_node};
}

// A fragment that cannot be followed never loses the page: an empty one, a missing model, an
// unknown name or a hit on a node that is not a block all give the page itself.
std::optional<NodeId> WebSource::node_for_url(std::string_view text) const {
  const std::optional<PageId> page = store_.resolve_url(text);
  if (!page) return std::nullopt;
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos || hash + 1 == text.size()) return page_node(*page);
  auto model = text_model(*page);
  if (!model) return page_node(*page);
  const auto found = model->resolve_fragment(model->root(), text.substr(hash + 1));
  if (!found) return page_node(*page);
  const auto part = part_of_model_node(*model, *found);
  return page_node(*page, part.value_or(0));
}

std::optional<NodeId> WebSource::resolve_address(std::string_view address) const { return node_for_url(address); }

std::vector<NodeId> WebSource::page_children(const PageRecord& record) const {
  std::vector<NodeId> out;
  if (record.kind != PageKind::page) {
    const std::vector<PageId> kids = store_.children(record.site_id, record.container, record.id);
    prefetch_records(kids);
    out = page_ids_as_nodes(kids);
  }
  // A category passes both tests and lists its child pages first, then the blocks of its own text.
  // page_children_named keeps the same order.
  if (record.kind == PageKind::page || record.kind == PageKind::category) {
    if (auto model = text_model(record.id)) {
      const std::vector<NodeId> nodes = model->children(model->root());
      for (NodeId id : model_nodes_as_ids(record.id, *model, nodes)) out.push_back(id);
    }
  }
  return out;
}

std::string WebSource::node_path(NodeId node) const {
  const auto key = decode_node(node);
  if (!key) return "/?";
  const auto host = [&](std::uint32_t site) {
    const SiteRecord* record = site_record(site);
    return record ? record->host : std::string();
  };
  switch (key->kind) {
    case WebNodeKind::root:
      return "/";
    case WebNodeKind::sites:
      return "/sites";
    case WebNodeKind::site:
      return "/sites/" + host(key->site);
    case WebNodeKind::container:
      return "/sites/" + host(key->site) + "/" + std::string(page_container_word(key->container));
    case WebNodeKind::page:
      break;
  }
  const auto record = page_record(key->page);
  // A path is produced even when lookups fail: an id that does not decode gives "/?", and page 42
  // without a record gives "/?42".
  if (!record) return "/?" + std::to_string(key->page);
  std::string path = "/sites/" + host(record->site_id) + "/" + std::string(page_container_word(record->container)) +
                     "/" + record->path;
  if (key->part == 0) return path;
  if (auto target = text_target(node)) path += "!" + text_node_path(target->model->model(), target->node);
  return path;
}

}  // namespace nilvo
