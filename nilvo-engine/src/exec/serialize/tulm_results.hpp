#pragma once

// Query results written as assignments of a tulm document: result N under
// /@results/N, records as nested namepaths, lists as indexed ones, every
// scalar one typed assignment.

#include "nilvo-base/src/value/value.hpp"
#include "tulm/src/builder/builder.hpp"

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace nilvo {

// Where a run that keeps provenance looks up the origin of one value.
class TulmOriginSource {
 public:
  virtual ~TulmOriginSource() = default;
  virtual std::optional<Provenance> origin_of(const Value& value) const = 0;
};

using UsedSegments = std::set<std::string, std::less<>>;

// The first refusal stops the emission; what was added before it stays.
std::expected<void, std::string> emit_results_as_tulm(TulmBuilder& builder, std::span<const Value> results,
                                                      const TulmOriginSource* origins = nullptr);

std::expected<void, std::string> emit_value_as_tulm(TulmBuilder& builder, std::string_view parent,
                                                    std::string_view field, const Value& value, UsedSegments& used,
                                                    const TulmOriginSource* origins = nullptr);

std::expected<void, std::string> emit_scalar_as_tulm(TulmBuilder& builder, std::string_view namepath,
                                                     const Value& value, const TulmOriginSource* origins = nullptr);

// ASCII letters, digits and "_" kept, other runs one "-", made unique in `used`
// (which it joins).
std::string tulm_segment_name(std::string_view name, UsedSegments& used);

}  // namespace nilvo
