/*
 * Answers two attributes of the inner root from values fixed at construction and hands other
 * `metadata` queries to the inner source.
 */
#include "nilvo-engine/src/adapter/encoding_adapter.hpp"

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace nilvo {

// The base is initialised before the members, so `*inner` is read while `inner` still holds the
// source; moving the pointer into `owned_` leaves the source's address unchanged.
EncodingAdapter::EncodingAdapter(std::string charset, std::unique_ptr<const Adapter> inner,
                                 std::uint64_t replaced) noexcept
    : ForwardingAdapter(*inner), charset_(std::move(charset)), owned_(std::move(inner)), replaced_(replaced) {}

EncodingAdapter::~EncodingAdapter() = default;

std::optional<Value> EncodingAdapter::metadata(NodeId node, std::string_view name) const {
  if (node == inner().root()) {
    if (name == "encoding") return Value::text(charset_);
    if (name == "replaced") {
      // An Integer is signed; a count past its range saturates instead of wrapping.
      constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return Value::integer(static_cast<std::int64_t>(replaced_ < most ? replaced_ : most));
    }
  }
  return ForwardingAdapter::metadata(node, name);
}

}  // namespace nilvo
