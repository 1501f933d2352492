#pragma once

// The web source: a page store mounted as a tree, /sites/{host}/pages|
// categories|tags/…, the pages of each container arranged by their parents,
// and below a page the nodes of its saved text (its text model, read on first
// use). `WebSource` is written once against `PageStore`; `WebAdapter<S>`
// owns a store of type S and is what the opener boxes, once per store type.
// Node ids: bits 52-55 the kind (root, sites, site, container, page), bits
// 20-51 a site id, site id * 4 + container, or a page handle (the page's
// place in a table that only grows), bits 0-19 the text part (0 the page
// itself, n + 1 node n of its text model).
// Invariants: every id is decoded and checked before use: a kind above 4, a
// handle past the table, a site not in the list or a text part past the
// model answers as absent; ids never alias: a text node no part can hold
// (above 0xFFFFE, tier and corpus nodes) is left out, a site id of 2^30 or
// more has no container ids, no handle past 2^32 - 1 is formed; the record
// cache is emptied whole at its bound; the source only reads its store and
// is used by one thread.

#include "nilvo-web/src/store/store.hpp"

#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-text/src/nav/nav.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nilvo {

enum class WebNodeKind : std::uint8_t { root = 0, sites = 1, site = 2, container = 3, page = 4 };

struct WebNodeKey {
  WebNodeKind kind = WebNodeKind::root;
  std::uint32_t site = 0;
  PageContainer container = PageContainer::pages;
  PageId page = 0;
  std::uint32_t part = 0;  // text part of a page: 0 the page, n + 1 model node n

  friend bool operator==(const WebNodeKey&, const WebNodeKey&) = default;
};

inline constexpr unsigned web_kind_shift = 52;
inline constexpr unsigned web_number_shift = 20;
inline constexpr std::uint32_t web_max_text_part = 0xFFFFF;
inline constexpr std::uint32_t web_max_container_site = (std::uint32_t{1} << 30) - 1;
// The record cache and the bulk reads of the store.
inline constexpr std::size_t web_record_cache_bound = 500000;
inline constexpr std::size_t web_bulk_read = 2000;
// The reference and the referrer lists kept per page.
inline constexpr std::size_t web_list_cache_bound = 100000;

// A page's text node: the text model, the page and the model's node.
struct WebTextTarget {
  std::shared_ptr<const TextModelAdapter> model;
  PageId page = 0;
  NodeId node = 0;
};

class WebSource : public Adapter {
 public:
  explicit WebSource(const PageStore& store);

  const PageStore& page_store() const noexcept { return store_; }

  // Forms the id; a page id gets a handle on first sight. None past the
  // handle table's 2^32 entries, for a container of a site id of 2^30 or
  // more and for a text part above 0xFFFFF.
  std::optional<NodeId> node_id(const WebNodeKey& key) const;
  // None for an id this source never issued.
  std::optional<WebNodeKey> decode_node(NodeId node) const;
  std::optional<NodeId> page_node(PageId page, std::uint32_t part = 0) const;

  std::shared_ptr<const PageRecord> page_record(PageId page) const;
  std::shared_ptr<const TextModelAdapter> text_model(PageId page) const;
  // Bulk reads of the uncached ids, 2,000 per store call; nothing for fewer than 2.
  void prefetch_records(std::span<const PageId> pages) const;
  std::optional<WebTextTarget> text_target(NodeId node) const;
  // A page URL or path with an optional fragment to its page or text node.
  std::optional<NodeId> node_for_url(std::string_view text) const;
  std::vector<NodeId> page_children(const PageRecord& record) const;
  std::string node_path(NodeId node) const;

  // A site of the list by id; none when it is not there.
  const SiteRecord* site_record(std::uint32_t site) const;

  std::vector<NodeId> children(NodeId node) const override;
  std::optional<std::string> name(NodeId node) const override;
  std::optional<NodeId> parent(NodeId node) const override;
  std::vector<std::string> traits(NodeId node) const override;
  std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
  bool name_is(NodeId node, std::string_view text) const override;
  bool has_trait(NodeId node, std::string_view word) const override;
  std::optional<std::vector<DepthPair>> descendants_with_trait(NodeId node, std::string_view word) const override;
  std::optional<NodeId> resolve_address(std::string_view address) const override;

  std::optional<Value> default_value(NodeId node) const override;
  std::optional<Value> property(NodeId node, std::string_view name) const override;
  std::optional<Value> metadata(NodeId node, std::string_view name) const override;
  std::span<const std::string_view> metadata_names(NodeId node) const override;
  std::vector<Link> links(NodeId node) const override;
  std::vector<Link> backlinks(NodeId node) const override;
  // The label is ignored: a page's "redirect" and "category" lead one way each.
  std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                std::optional<std::string_view> label) const override;
  std::optional<ExternalReference> external_reference(NodeId node, std::string_view property,
                                                      std::optional<std::string_view> label) const override;
  std::optional<NodeId> resolve_fragment(NodeId base, std::string_view fragment) const override;
  std::optional<std::string> reference_property(NodeId node) const override;
  OriginRecord origin(NodeId node) const override;

  // Test seams: the record cache's bound, and what the tables hold.
  void set_record_cache_bound(std::size_t bound) const noexcept { record_bound_ = bound; }
  std::size_t handle_count() const noexcept { return handles_.size(); }
  std::size_t cached_record_count() const noexcept { return records_.size(); }
  void set_list_cache_bound(std::size_t bound) const noexcept { list_bound_ = bound; }
  std::size_t cached_reference_lists() const noexcept { return references_.size(); }

 protected:
  // The model node of a text part, the text part of a model node (none when
  // no part can hold it).
  std::optional<std::uint32_t> part_of_model_node(const TextModelAdapter& model, NodeId node) const;
  std::vector<NodeId> model_nodes_as_ids(PageId page, const TextModelAdapter& model,
                                         std::span<const NodeId> nodes) const;
  std::vector<NodeId> page_ids_as_nodes(std::span<const PageId> pages) const;
  void enter_record(PageRecord record) const;
  bool cached_record(PageId page) const { return records_.contains(page); }
  // Bulk reads of these ids, 2,000 per store call, even a single one.
  void fetch_records(std::span<const PageId> pages) const;

 private:
  std::vector<std::string> page_traits(const PageRecord& record) const;
  bool page_has_trait(const PageRecord& record, std::string_view word) const;
  std::vector<NodeId> page_children_named(const PageRecord& record, std::string_view name) const;
  std::optional<Value> page_property(const PageRecord& record, std::string_view name) const;
  std::vector<Link> page_links(const PageRecord& record) const;
  std::vector<Link> page_backlinks(const PageRecord& record) const;
  std::vector<Link> model_links_as_ids(const WebTextTarget& target, std::vector<Link> links) const;
  std::optional<NodeId> model_node_as_id(const WebTextTarget& target, std::optional<NodeId> node) const;

  const PageStore& store_;
  mutable std::vector<PageId> handles_;
  mutable std::unordered_map<PageId, std::uint32_t, KeyedWordHash> handle_index_;
  mutable std::unordered_map<PageId, std::shared_ptr<const TextModelAdapter>, KeyedWordHash> models_;
  mutable std::unordered_map<PageId, std::shared_ptr<const PageRecord>, KeyedWordHash> records_;
  mutable std::unordered_map<PageId, std::vector<Link>, KeyedWordHash> references_;
  mutable std::unordered_map<PageId, std::vector<Link>, KeyedWordHash> referrers_;
  mutable std::size_t record_bound_ = web_record_cache_bound;
  mutable std::size_t list_bound_ = web_list_cache_bound;
};

// Holds the store so that it is made before the source that reads it.
template <class S>
struct WebStoreHolder {
  S store;
};

template <class S>
class WebAdapter final : private WebStoreHolder<S>, public WebSource {
 public:
  static constexpr std::string_view qualified_type_name = S::web_adapter_type_name;

  explicit WebAdapter(S store) : WebStoreHolder<S>{std::move(store)}, WebSource(this->WebStoreHolder<S>::store) {}
  WebAdapter(const WebAdapter&) = delete;
  WebAdapter& operator=(const WebAdapter&) = delete;

  const S& store() const noexcept { return this->WebStoreHolder<S>::store; }

  // What the opener boxes the source with.
  static std::string node_locator(const WebAdapter& source, NodeId node) { return source.node_path(node); }
};

}  // namespace nilvo
