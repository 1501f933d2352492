#pragma once

#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo::py {

// The parameter list of one Python-visible callable. Every parameter is
// positional-or-keyword; the first `required` must be supplied.
struct Signature {
  const char* full_name;  // "run()" or "Document.values()", as messages show it
  std::span<const char* const> names;
  std::size_t required;
};

// Matches a call's positional tuple and keyword dictionary against `sig`.
// `out` receives one borrowed reference per parameter, null where absent.
// On a mismatch raises TypeError with the binding's texts and returns false.
bool match_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

// Conversions. Each takes the parameter name for its message; on failure it
// raises TypeError "argument '<name>': <reason>" (or passes another exception
// through unchanged) and returns nothing.
std::optional<std::string> text_argument(const char* name, PyObject* value);
std::optional<bool> flag_argument(const char* name, PyObject* value);
// A str or path-like object, encoded with the file-system encoding.
std::optional<std::string> path_argument(const char* name, PyObject* value);
// A sequence of str that is not itself a str.
std::optional<std::vector<std::string>> text_list_argument(const char* name, PyObject* value);

// The qualified name of an object's type, for messages ("int", "numpy.bool_").
std::string type_name_of(PyObject* value);

// Raises `type` with a UTF-8 message.
void raise_text(PyObject* type, const std::string& message);

}  // namespace nilvo::py
