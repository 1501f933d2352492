#include "nilvo-base/src/memory/memory.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Which of the block's pages are resident.
std::vector<bool> resident(char* data, std::size_t bytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  EXPECT_EQ(::mincore(data, bytes, in.data()), 0);
  std::vector<bool> out;
  for (unsigned char c : in) out.push_back((c & 1) != 0);
  return out;
}

// Filling ahead makes the pages up to a stretch past what is asked, never past the
// block, and never changes what is already written.
TEST(PopulatedBlock, MakesPagesAheadWithinTheBlockAndKeepsTheirBytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 4 * PopulatedBlock::stretch;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* data = static_cast<char*>(mapped);
  std::memcpy(data, "kept", 4);
  // The advice is new to Linux 5.14: older systems fault the pages in as written.
  const bool advised = ::madvise(data + bytes - page, page, 23) == 0;
  ::madvise(data + bytes - page, page, MADV_DONTNEED);

  PopulatedBlock block;
  block.start(data, bytes - page);  // the last page is not the block's
  block.ensure(10);
  EXPECT_EQ(std::memcmp(data, "kept", 4), 0);
  if (advised) {
    const std::vector<bool> in = resident(data, bytes);
    const std::size_t ahead = PopulatedBlock::stretch / page;
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i], i < ahead) << "page " << i;
  }
  // Asking past the block makes pages to its end only.
  block.ensure(bytes * 2);
  if (advised) {
    const std::vector<bool> in = resident(data, bytes);
    for (std::size_t i = 0; i + 1 < in.size(); ++i) EXPECT_TRUE(in[i]) << "page " << i;
    EXPECT_FALSE(in.back());
  }
  EXPECT_EQ(std::memcmp(data, "kept", 4), 0);
  ::munmap(mapped, bytes);
}

// Only whole pages past the bytes in use go: the page holding the last of them, and
// every byte written there, stays.
TEST(ReleaseBlockTail, DropsTheWholePagesPastTheBytesInUse) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 8 * page;
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* data = static_cast<char*>(mapped);
  std::memset(data, 'x', bytes);
  const std::size_t used = 2 * page + 10;
  release_block_tail(data, used, bytes);
  const std::vector<bool> in = resident(data, bytes);
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(in[i], i <= 2) << "page " << i;
  EXPECT_EQ(std::string(data, used), std::string(used, 'x'));
  EXPECT_EQ(data[3 * page], 0);  // given back: a fresh page reads as zeros
  // Nothing past the bytes in use, or a capacity no larger, releases nothing.
  std::memset(data, 'y', bytes);
  release_block_tail(data, bytes, bytes);
  release_block_tail(data, 3 * page, page);
  EXPECT_EQ(std::string(data, bytes), std::string(bytes, 'y'));
  ::munmap(mapped, bytes);
}

// A reading answers its bound once what it holds and is about to take pass it,
// and the room it has left before that, and stays marked refused; a budget opened inside it adds nothing; with none
// open nothing is counted or refused.
TEST(MemoryBudget, AReadingRefusesPastItsBoundAndSaysSoAfter) {
  EXPECT_EQ(memory_budget_passed(std::uint64_t{1} << 62), std::nullopt);
  EXPECT_EQ(memory_budget_room(), std::nullopt);
  {
    const MemoryBudget reading(1000, 100);
    EXPECT_EQ(memory_budget_passed(900), std::nullopt);
    EXPECT_EQ(memory_budget_refused(), std::nullopt);
    {
      const MemoryBudget inner(10, 5000);
      const MemoryCharge held(850);
      EXPECT_EQ(reading.held(), 950);
      EXPECT_EQ(memory_budget_passed(50), std::nullopt);
      EXPECT_EQ(memory_budget_passed(51), 1000u);
      // What may still be taken: the rest of the outer bound.
      EXPECT_EQ(memory_budget_room(), 50u);
    }
    EXPECT_EQ(reading.held(), 100);
    EXPECT_EQ(reading.peak(), 950);
    {
      const MemoryCharge past(1000);
      EXPECT_EQ(memory_budget_room(), 0u);
    }
    EXPECT_EQ(memory_budget_refused(), 1000u);
    EXPECT_EQ(document_memory_message(1000), "the document needs more than 1000 bytes of memory");
    // The message alone is told from one that names its document already.
    EXPECT_TRUE(is_document_memory_message(document_memory_message(1000)));
    for (const char* named : {"a.json: the document needs more than 1000 bytes of memory",
                              "the document needs more than  bytes of memory",
                              "the document needs more than 10x bytes of memory",
                              "the document needs more memory than the system gives"})
      EXPECT_FALSE(is_document_memory_message(named)) << named;
  }
  EXPECT_EQ(memory_budget_refused(), std::nullopt);
  const DocumentMemorySetting setting(123);
  EXPECT_EQ(document_memory_bound(), 123u);
}

}  // namespace
}  // namespace nilvo
