#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "farnesk/src/collator/collator.hpp"
#include "nilvo-base/src/error/error.hpp"
#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/compare/compare.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

// A farnesk collator read one way.
class LocaleCollator final : public Collator {
 public:
  LocaleCollator(const farnesk::Collator& collator, bool atergo) : collator_(collator), atergo_(atergo) {}
  int compare(std::string_view a, std::string_view b) const override {
    const std::strong_ordering order = atergo_ ? farnesk::collator_compare_atergo(collator_, a, b)
                                               : farnesk::collator_compare(collator_, a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }

 private:
  const farnesk::Collator& collator_;
  bool atergo_;
};

struct SharedCollator {
  explicit SharedCollator(farnesk::Collator built) : collator(std::move(built)) {}
  farnesk::Collator collator;
  LocaleCollator forward{collator, false};
  LocaleCollator atergo{collator, true};
};

// Built collators, one per registry target ("" for the root order), kept for
// the process: at most one per embedded tailoring and the root.
std::mutex collators_mutex;
std::map<std::string, std::unique_ptr<SharedCollator>, std::less<>> collators;

// The engine's callers allow approximate tailorings and keep the case order off.
std::expected<const SharedCollator*, farnesk::CollatorError> collator_for(std::string_view locale) {
  const std::optional<farnesk::TailoringSource> source = farnesk::lookup_tailoring(locale);
  const std::string_view key = source && source->kind == farnesk::TailoringSource::Kind::File ? source->file : "";
  if (source && source->kind != farnesk::TailoringSource::Kind::Unsupported) {
    const std::lock_guard<std::mutex> lock(collators_mutex);
    if (const auto found = collators.find(key); found != collators.end()) return found->second.get();
  }
  farnesk::CollatorOptions options = farnesk::collator_options(locale);
  options.allow_approximate = true;
  std::expected<farnesk::Collator, farnesk::CollatorError> built = farnesk::build_collator(std::move(options));
  if (!built) return std::unexpected(std::move(built.error()));
  const std::lock_guard<std::mutex> lock(collators_mutex);
  auto [at, fresh] = collators.try_emplace(std::string(key));
  if (fresh) at->second = std::make_unique<SharedCollator>(std::move(*built));
  return at->second.get();
}

const SharedCollator& root_shared() {
  static const SharedCollator root(farnesk::root_collator());
  return root;
}

}  // namespace

int compare_texts_with(TextComparator comparator, std::string_view a, std::string_view b) {
  if (comparator.collator != nullptr) return comparator.collator->compare(a, b);
  return compare_text_from_end(a, b);
}

std::optional<TextComparator> lookup_collator(std::string_view command, std::span<const CommandArg> args) {
  bool atergo = false;
  std::optional<std::string> locale;
  for (const CommandArg& arg : args) {
    const Value* literal = literal_of(arg);
    if (literal == nullptr) continue;
    if (literal->is(ValueTag::Text) && literal->as_text() == "atergo") {
      atergo = true;
      continue;
    }
    if (!locale) {
      std::string word;
      display_value(*literal, word);
      locale = std::move(word);
    }
  }
  if (locale) {
    if (const auto shared = collator_for(*locale))
      return TextComparator{atergo ? &(*shared)->atergo : &(*shared)->forward};
    std::string message(command);
    message += ": no collation for locale ";
    append_debug_quote(message, *locale);
    record_source_error(message);
  }
  if (atergo) return TextComparator::codepoints_from_end;
  return std::nullopt;
}

const Collator* default_collator() {
  std::optional<std::string> locale = read_locale();
  if (!locale || locale->empty()) return nullptr;
  if (const auto shared = collator_for(*locale)) return &(*shared)->forward;
  return &root_shared().forward;
}

Collator::~Collator() = default;

std::strong_ordering compare_with_collation(const Value& a, const Value& b, const UnitResolver& units,
                                            const Collator* collator) {
  // Only plain text against plain text is collated: a text that reads as a
  // number, a quantity or a time keeps its place in the natural order.
  return sort_key_order(collator, value_sort_key(a, units), value_sort_key(b, units)) <=> 0;
}

namespace {

// A value's place in a sort: its key made once and flattened, and where it
// stood. Classes 0 to 3 compare as (class, major, minor), as compare_sort_keys
// orders them: a number by its IEEE total order, both zeros read as 0.0 (where
// compare_sort_keys lets them tie), then the integer it denotes; a period by
// its start, then its grain. A text, list or composite key is kept aside,
// `minor` its index there. The places stay small and trivially moved.
struct KeyedPlace {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::size_t position = 0;
  std::uint8_t cls = 0;
};
struct WrittenPlace {
  std::string text;
  std::size_t position = 0;
};

KeyedPlace keyed_place(SortKey key, std::size_t position, std::vector<SortKey>& aside) {
  KeyedPlace place{0, 0, position, key.cls};
  switch (key.cls) {
    case 0:
      break;
    case 1:
      place.major = key.boolean ? 1 : 0;
      break;
    case 2:
      place.major = total_order_bits(key.approx == 0 ? 0.0 : key.approx);
      place.minor = key.exact;
      break;
    case 3:
      place.major = key.start;
      place.minor = key.grain;
      break;
    default:
      place.minor = static_cast<std::int64_t>(aside.size());
      aside.push_back(std::move(key));
  }
  return place;
}

std::vector<KeyedPlace> keyed_places(std::size_t count, const std::function<const Value&(std::size_t)>& value_at,
                                     const UnitResolver& units, std::vector<SortKey>& aside) {
  std::vector<KeyedPlace> places;
  places.reserve(count);
  for (std::size_t i = 0; i < count; ++i) places.push_back(keyed_place(value_sort_key(value_at(i), units), i, aside));
  return places;
}

// -1, 0 or 1, as sort_key_order compares the keys the places stand for.
int keyed_place_order(const Collator* collator, const std::vector<SortKey>& aside, const KeyedPlace& a,
                      const KeyedPlace& b) {
  if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
  if (a.cls >= 4)
    return sort_key_order(collator, aside[static_cast<std::size_t>(a.minor)], aside[static_cast<std::size_t>(b.minor)]);
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  return a.minor < b.minor ? -1 : a.minor > b.minor ? 1 : 0;
}

// The places sorted themselves, not an index into them (each comparison reads
// two neighbours of one flat list); ties go by position, so the order is the
// stable sort's.
template <class Place, class Compare>
std::vector<std::size_t> sorted_positions(std::vector<Place> places, std::size_t begin, std::size_t end,
                                          Compare compare) {
  sort_window(places.begin(), places.end(), begin, end, [&](const Place& a, const Place& b) {
    const int order = compare(a, b);
    return order != 0 ? order < 0 : a.position < b.position;
  });
  end = std::min(end, places.size());
  std::vector<std::size_t> positions;
  positions.reserve(begin < end ? end - begin : 0);
  for (std::size_t at = begin; at < end; ++at) positions.push_back(places[at].position);
  return positions;
}

}  // namespace

std::vector<std::size_t> sort_positions(const Call& call, std::size_t count,
                                        const std::function<const Value&(std::size_t)>& value_at,
                                        const UnitResolver& units, std::size_t begin, std::size_t end) {
  // The comparator is chosen once, also for values too few to sort.
  const std::optional<TextComparator> comparator = lookup_collator(call.name, call.args);
  if (comparator) {
    std::vector<WrittenPlace> places;
    places.reserve(count);
    for (std::size_t i = 0; i < count; ++i) places.push_back(WrittenPlace{display_text(value_at(i)), i});
    return sorted_positions(std::move(places), begin, end, [&](const WrittenPlace& a, const WrittenPlace& b) {
      return compare_texts_with(*comparator, a.text, b.text);
    });
  }
  const Collator* collator = default_collator();
  std::vector<SortKey> aside;
  std::vector<KeyedPlace> places = keyed_places(count, value_at, units, aside);
  return sorted_positions(std::move(places), begin, end, [&](const KeyedPlace& a, const KeyedPlace& b) {
    return keyed_place_order(collator, aside, a, b);
  });
}

std::vector<std::size_t> first_equal_positions(std::size_t count,
                                               const std::function<const Value&(std::size_t)>& value_at,
                                               const UnitResolver& units) {
  // Sorted by key, then position: a run of equal keys starts at its first value.
  std::vector<SortKey> aside;
  std::vector<KeyedPlace> places = keyed_places(count, value_at, units, aside);
  std::sort(places.begin(), places.end(), [&](const KeyedPlace& a, const KeyedPlace& b) {
    const int order = keyed_place_order(nullptr, aside, a, b);
    return order != 0 ? order < 0 : a.position < b.position;
  });
  std::vector<std::size_t> first(count);
  for (std::size_t at = 0, run = 0; at < places.size(); ++at) {
    if (at > 0 && keyed_place_order(nullptr, aside, places[at - 1], places[at]) != 0) run = at;
    first[places[at].position] = places[run].position;
  }
  return first;
}

}  // namespace nilvo
