#pragma once

// A page store that answers from a built in-memory store and records every
// call, to show what the web source asks and how often; `refused` pages are
// answered as missing by `page` and `pages`, and `redirected_from` gives the
// reverse redirect rows an in-memory store never has.

#include "nilvo-web/src/memory/memory.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nilvo::testing {

struct StoreCalls {
  std::vector<std::size_t> bulk_reads;  // the size of each `pages` call
  std::size_t page_reads = 0;
  std::size_t html_reads = 0;
  std::size_t related_calls = 0;
  std::size_t child_calls = 0;
  std::set<PageId> refused;
  std::map<PageId, std::vector<PageId>> redirected_from;  // the reverse redirect rows
};

class CountingStore final : public PageStore {
 public:
  static constexpr std::string_view web_adapter_type_name = "nilvo_web::WebAdapter<nilvo_web::tests::CountingStore>";

  CountingStore(MemoryStore inner, StoreCalls& calls) : inner_(std::move(inner)), calls_(&calls) {}

  std::span<const SiteRecord> sites() const override { return inner_.sites(); }
  std::string_view lowering() const override { return inner_.lowering(); }
  std::optional<PageId> resolve_url(std::string_view url) const override { return inner_.resolve_url(url); }
  std::vector<PageId> children(std::uint32_t site, PageContainer container,
                               std::optional<PageId> parent) const override {
    ++calls_->child_calls;
    return inner_.children(site, container, parent);
  }
  std::vector<PageId> child_by_name(std::uint32_t site, PageContainer container, std::optional<PageId> parent,
                                    std::string_view name) const override {
    ++calls_->child_calls;
    return inner_.child_by_name(site, container, parent, name);
  }
  std::vector<PageDepth> descendants_of_kind(std::uint32_t site, PageContainer container,
                                             std::optional<PageId> start, PageKind kind) const override {
    return inner_.descendants_of_kind(site, container, start, kind);
  }
  std::optional<PageRecord> page(PageId id) const override {
    ++calls_->page_reads;
    if (calls_->refused.contains(id)) return std::nullopt;
    return inner_.page(id);
  }
  std::vector<PageRecord> pages(std::span<const PageId> ids) const override {
    calls_->bulk_reads.push_back(ids.size());
    std::vector<PageRecord> out = inner_.pages(ids);
    std::erase_if(out, [&](const PageRecord& record) { return calls_->refused.contains(record.id); });
    return out;
  }
  std::optional<std::string> html(PageId id) const override {
    ++calls_->html_reads;
    return inner_.html(id);
  }
  std::vector<PageId> related(PageId id, PageRelation relation, bool reverse) const override {
    ++calls_->related_calls;
    if (relation == PageRelation::redirect && reverse) {
      auto found = calls_->redirected_from.find(id);
      return found == calls_->redirected_from.end() ? std::vector<PageId>{} : found->second;
    }
    return inner_.related(id, relation, reverse);
  }

 private:
  MemoryStore inner_;
  StoreCalls* calls_;
};

}  // namespace nilvo::testing
