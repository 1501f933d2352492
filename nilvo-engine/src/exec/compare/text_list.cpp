#include "nilvo-engine/src/exec/compare/text_list.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

namespace nilvo {

namespace {

using TextSet = std::unordered_set<std::string, KeyedTextHash, std::equal_to<>>;

// Holds the list weakly: a freed list never matches again, and while the
// weak reference lives its allocation cannot be handed to a new list.
struct TextSetCache {
  std::weak_ptr<List> list;
  const List* address = nullptr;
  TextSet texts;
  std::uint64_t built = 0;
};

TextSetCache& text_set_cache() {
  thread_local TextSetCache cache;
  return cache;
}

bool is_cached(const TextSetCache& cache, const ListHandle& list) {
  return cache.address == list.get() && !cache.list.expired() && !cache.list.owner_before(list) &&
         !list.owner_before(cache.list);
}

}  // namespace

TextListAnswer text_in_text_list(std::string_view text, const ListHandle& list) {
  if (!list) return TextListAnswer::not_found;
  TextSetCache& cache = text_set_cache();
  if (!is_cached(cache, list)) {
    TextSet texts;  // fresh keys for every set
    texts.reserve(list->size());
    for (const Value& item : *list) {
      if (!item.is(ValueTag::Text)) return TextListAnswer::no_answer;  // the cell keeps what it had
      texts.insert(item.as_text());
    }
    cache.list = list;
    cache.address = list.get();
    cache.texts = std::move(texts);
    ++cache.built;
  }
  if (cache.texts.empty()) return TextListAnswer::not_found;
  return cache.texts.find(text) != cache.texts.end() ? TextListAnswer::found : TextListAnswer::not_found;
}

std::uint64_t text_set_build_count() noexcept { return text_set_cache().built; }

}  // namespace nilvo
