#pragma once

// What every paged listing of a service keeps: each marker the service gave
// for a next page (a service that hands back one it gave before, even two
// alternating, would be followed for ever) and the count of pages asked, bounded
// as the forge listings are. The texts are the caller's to prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace nilvo {

// Tests lower it.
inline std::uint64_t listing_page_bound = 10'000;

// "more than 10000 pages"
inline std::string too_many_pages_text(std::uint64_t bound) {
  return "more than " + std::to_string(bound) + " pages";
}

class ListingMarkers {
 public:
  enum class Step : std::uint8_t { next, repeated, too_many };

  ListingMarkers() : bound_(listing_page_bound) {}
  explicit ListingMarkers(std::uint64_t page_bound) : bound_(page_bound) {}

  // After a page whose answer names `marker` for the next one: whether that
  // page may be asked (`next`), or why not.
  Step follow(std::string_view marker) {
    if (!seen_.emplace(marker).second) return Step::repeated;
    if (++pages_ >= bound_) return Step::too_many;
    return Step::next;
  }
  // `follow` as a text to fail with: "{operation}: the service repeated its
  // {what}" or "{operation}: more than {bound} pages" (without an operation,
  // no prefix); none to go on.
  std::optional<std::string> refusal(std::string_view marker, std::string_view operation, std::string_view what) {
    const std::string prefix = operation.empty() ? std::string() : std::string(operation) + ": ";
    switch (follow(marker)) {
      case Step::next: return std::nullopt;
      case Step::repeated: return prefix + "the service repeated its " + std::string(what);
      case Step::too_many: return prefix + too_many_pages_text(bound_);
    }
    return std::nullopt;
  }
  // A page asked without a marker (the first, or a window's next) counts too.
  bool count_page() { return ++pages_ < bound_; }

  std::uint64_t bound() const noexcept { return bound_; }

 private:
  std::unordered_set<std::string> seen_;
  std::uint64_t pages_ = 0;
  std::uint64_t bound_;
};

}  // namespace nilvo
