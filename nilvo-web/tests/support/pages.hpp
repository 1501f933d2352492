#pragma once

// Saved pages written in the tests, and records found by path.

#include "nilvo-web/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nilvo::testing {

inline std::string saved_page(std::string_view head, std::string_view body = "") {
  return "<!DOCTYPE html><html><head>" + std::string(head) + "</head><body>" + std::string(body) + "</body></html>";
}

inline const PageRecord* record_at(const MemoryStore& store, std::string_view path,
                                   PageContainer container = PageContainer::pages) {
  for (const PageRecord& record : store.page_list)
    if (record.path == path && record.container == container) return &record;
  return nullptr;
}

inline PageId page_id_of(const MemoryStore& store, std::string_view path,
                         PageContainer container = PageContainer::pages) {
  if (const PageRecord* record = record_at(store, path, container)) return record->id;
  ADD_FAILURE() << "no record " << path;
  return 0;
}

}  // namespace nilvo::testing
