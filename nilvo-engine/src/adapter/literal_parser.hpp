#pragma once

// A source seen as the reader of literals: built-in calls and unit splitting read a
// literal exactly as the source they run on would.

#include "nilvo-base/src/quantity/quantity.hpp"

#include <optional>
#include <string_view>

namespace nilvo {

class Adapter;

// Holds only a reference: the source must outlive it.
class literal_parser final : public UnitResolver {
 public:
  explicit literal_parser(const Adapter& source) noexcept : source_(&source) {}

  // The source's `parse_literal`.
  std::optional<UnitResolution> operator()(std::string_view text) const;
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override;

  const Adapter& source() const noexcept { return *source_; }

 private:
  const Adapter* source_;
};

}  // namespace nilvo
