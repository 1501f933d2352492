#pragma once

// What the writers read of a node: its text, and properties that count only
// when they hold a non-empty Text.

#include "nilvo-engine/src/adapter/adapter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// The node's default value: none as "", a Text as it is, else its display text.
std::string node_text(const Adapter& source, NodeId node);

// The property when it is a non-empty Text, else none.
std::optional<std::string> text_property(const Adapter& source, NodeId node, std::string_view name);

// The metadata entry when it is a Text (empty included), else none.
std::optional<std::string> text_metadata(const Adapter& source, NodeId node, std::string_view name);

// The metadata entry when it is an Integer, else none.
std::optional<std::int64_t> integer_metadata(const Adapter& source, NodeId node, std::string_view name);

}  // namespace nilvo
