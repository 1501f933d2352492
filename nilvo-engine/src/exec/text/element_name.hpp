#pragma once

// Element names of markup made from data labels: a label that is no valid
// name (or is not valid UTF-8) is written as "item".

#include <string>
#include <string_view>

namespace nilvo {

// First a letter (Unicode Alphabetic) or "_"; then letters, Unicode numbers
// (Nd, Nl, No), "-", ".", ":" or "_". The empty label is not a name.
bool is_xml_element_name(std::string_view label) noexcept;

// The label itself when it is a valid name, else "item".
std::string xml_element_name(std::string_view label);

}  // namespace nilvo
