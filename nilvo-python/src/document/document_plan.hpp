#pragma once

// Document.plan: the query priced against the held source, written as the
// plan payload; a budget only caps the estimators here and never refuses.

#include "nilvo-python/src/document/document_source.hpp"
#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nilvo::py {

// The budget is read first; its message, or the query's parse error, is the error.
std::expected<std::string, std::string> document_plan_payload(const DocumentSource& source, std::string_view query,
                                                              std::optional<std::string_view> budget_text);

// plan.
std::span<const PyMethodDef> document_plan_methods();

}  // namespace nilvo::py
