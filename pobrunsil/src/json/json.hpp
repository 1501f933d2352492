#pragma once

// What the vault's blob and row readers share over the document model.

#include "nilvo-base/src/value/value.hpp"

#include <string_view>

namespace nilvo::pobrunsil {

// The member of an object named `name`; the reader keeps names unique.
inline const Document* json_member(const Document& object, std::string_view name) {
  for (const DocumentMember& m : object.as_object())
    if (m.name.view() == name) return &m.value;
  return nullptr;
}

inline bool is_lower_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace nilvo::pobrunsil
