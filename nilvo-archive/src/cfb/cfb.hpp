#pragma once

// A compound-file (OLE) reader of our own, over the file's bytes held in
// memory: the header, the FAT gathered through the DIFAT, the directory, the
// mini stream, and one stream by name or by path through nested storages.
// Every sector chain is checked for
// loops, for sectors past the file and against the file's sector count; a
// stream's declared size must fit its chain. Errors are descriptions.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

// The signature test on a file's first bytes.
bool is_compound_file(std::string_view head);

struct CompoundEntry {
  std::string name;  // UTF-8
  std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
  std::uint32_t start = 0;
  std::uint64_t size = 0;
  std::uint32_t parent = 0xFFFFFFFFu;  // the storage that holds it; none for the root
};

class CompoundFile {
 public:
  static std::expected<CompoundFile, std::string> open(std::string bytes);

  const std::vector<CompoundEntry>& entries() const noexcept { return entries_; }
  // A stream directly under the root, its name compared without case.
  std::optional<std::size_t> find_stream(std::string_view name) const;
  std::expected<std::string, std::string> read(std::size_t index) const;
  // "/" and the names of the storages above it and its own, joined by "/"
  // ("/BodyText/Section0"); "/" for the root, none for an entry the tree
  // does not reach.
  std::optional<std::string> path(std::size_t index) const;
  // The entry at that path, names compared exactly.
  std::optional<std::size_t> find_path(std::string_view path) const;

 private:
  CompoundFile() = default;
  std::expected<std::vector<std::uint32_t>, std::string> chain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                                               std::uint64_t limit, std::string_view what) const;
  std::expected<std::string, std::string> read_regular(std::uint32_t start, std::uint64_t size,
                                                       std::string_view what) const;

  std::string bytes_;
  std::uint32_t sector_size_ = 512;
  std::uint64_t sector_count_ = 0;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<CompoundEntry> entries_;
};

}  // namespace nilvo
