#pragma once

// The Document methods, in groups; the class gathers every group into one
// table when it is made. Each group lives for the process.

#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <optional>
#include <span>
#include <string>

namespace nilvo::py {

struct DocumentPayload;

// values, value, records, nodes.
std::span<const PyMethodDef> document_query_methods();

// The query and budget arguments every method takes, converted: the budget
// is none when omitted or None. False with the exception set on a failure.
struct QueryArguments {
  std::string query;
  std::optional<std::string> budget;
};
std::optional<QueryArguments> query_arguments(const char* full_name, PyObject* args, PyObject* kwargs);

// A new str of UTF-8 text, undecodable bytes replaced; null with the exception set.
PyObject* new_text(const std::string& text);

}  // namespace nilvo::py
