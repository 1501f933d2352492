#include "nilvo-engine/src/bibref/bibref.hpp"

#include "nilvo-base/src/error/error.hpp"

#include <iterator>

namespace nilvo {

namespace {

constexpr std::string_view standard_words[] = {"gost", "gb7714", "cmos", "ams"};

}  // namespace

std::string_view reference_standard_word(ReferenceStandard standard) noexcept {
  return standard_words[static_cast<std::size_t>(standard)];
}

std::expected<ReferenceStandard, std::string> reference_standard(std::string_view word) {
  for (std::size_t i = 0; i < std::size(standard_words); ++i)
    if (standard_words[i] == word) return static_cast<ReferenceStandard>(i);
  std::string message = "bibref: unknown standard ";
  append_debug_quote(message, word);
  message += " \u2014 this build reads gost, gb7714, cmos, ams";
  return std::unexpected(std::move(message));
}

std::expected<std::optional<BibReference>, std::string> parse_reference(std::string_view standard_word,
                                                                        std::string_view /*text*/) {
  const std::expected<ReferenceStandard, std::string> standard = reference_standard(standard_word);
  if (!standard) return std::unexpected(standard.error());
  return std::unexpected("not yet supported: reading " + std::string(reference_standard_word(*standard)) +
                         " references");
}

Value reference_record(const BibReference& reference) {
  Fields fields;
  fields.reserve(reference.fields.size() + 2);
  for (const auto& [key, value] : reference.fields) fields.push_back({key, Value::text(value)});
  if (reference.kind) fields.push_back({"genus", Value::text(*reference.kind)});
  if (reference.label) fields.push_back({"label", Value::text(*reference.label)});
  return Value::record(std::move(fields));
}

}  // namespace nilvo
