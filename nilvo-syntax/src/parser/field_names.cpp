#include "nilvo-syntax/src/parser/field_names.hpp"

#include <algorithm>

namespace nilvo {

std::expected<void, QueryError> add_field_name(std::string_view construct, std::vector<std::string>& names,
                                               std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    std::string message(construct);
    message += " names the field '";
    message += name;
    message += "' twice \u2014 name one explicitly: other-";
    message += name;
    message += " = \u2026";
    return std::unexpected(parse_error(std::move(message)));
  }
  names.emplace_back(name);
  return {};
}

}  // namespace nilvo
