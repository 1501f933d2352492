/*
 * Builds HTML input for the tests, finds the records of a built store by path, and owns temporary
 * directories on disk.
 */
#pragma once

// Saved pages written in the tests, and records found by path.

#include "nilvo-web/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace nilvo::testing {

// Both parts are inserted as they stand, without escaping, so they may hold any markup.
inline std::string saved_page(std::string_view head, std::string_view body = "") {
  return "<!DOCTYPE html><html><head>" + std::string(head) + "</head><body>" + std::string(body) + "</body></html>";
}

// The pointer leads into page_list, so it is valid only while the store lives and that list is
// unchanged.
inline const PageRecord* record_at(const MemoryStore& store, std::string_view path,
                                   PageContainer container = PageContainer::pages) {
  for (const PageRecord& record : store.page_list)
    if (record.path == path && record.container == container) return &record;
  return nullptr;
}

inline PageId page_id_of(const MemoryStore& store, std::string_view path,
                         PageContainer container = PageContainer::pages) {
  if (const PageRecord* record = record_at(store, path, container)) return record->id;
  // The failure is not fatal: the test runs on with 0, which names no page.
  ADD_FAILURE() << "no record " << path;
  return 0;
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the name it chose over the X characters, so pattern then holds the real path.
    // On failure path_ stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "nilvo-web-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // Two copies would each remove the same directory.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view relative, std::string_view bytes) const {
    // An absolute path given as relative would replace the directory instead of extending it.
    const std::filesystem::path at = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(at.parent_path());
    // The unnamed stream is closed at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(at, std::ios::binary) << bytes;
    return at.string();
  }

 private:
  std::string path_;
};

}  // namespace nilvo::testing
