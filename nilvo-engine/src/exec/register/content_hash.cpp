#include "nilvo-engine/src/exec/register/content_hash.hpp"

#include "nilvo-engine/src/exec/run/keyed_hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <memory>
#include <string>

namespace nilvo {

namespace {

// Holds the list weakly, like the text-set cache.
struct ContentHashCache {
  std::weak_ptr<List> list;
  const List* address = nullptr;
  std::uint64_t hash = 0;
  std::uint64_t computed = 0;
};

ContentHashCache& content_hash_cache() {
  thread_local ContentHashCache cache;
  return cache;
}

std::uint64_t hash_contents(const List& items) {
  SipHash13 h(HashKeys{0, 0});
  std::string text;
  for (const Value& item : items) {
    text.clear();
    display_value(item, text);
    h.write(text);
    h.write_byte(0xFF);
  }
  return h.finish();
}

}  // namespace

std::uint64_t list_content_hash(const ListHandle& list) {
  if (!list) return hash_contents(List{});
  ContentHashCache& cache = content_hash_cache();
  if (cache.address == list.get() && !cache.list.expired() && !cache.list.owner_before(list) &&
      !list.owner_before(cache.list)) {
    return cache.hash;
  }
  const std::uint64_t hash = hash_contents(*list);
  cache.list = list;
  cache.address = list.get();
  cache.hash = hash;
  ++cache.computed;
  return hash;
}

std::uint64_t content_hash_compute_count() noexcept { return content_hash_cache().computed; }

}  // namespace nilvo
