#pragma once

// The Document methods (values, value, records, nodes, table, plan) over the
// facade's queries, and the conversions the module functions share with them.

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo::py {

// The methods, in their fixed order; the table lives for the process.
std::span<const PyMethodDef> document_methods();

// The query and budget arguments every method takes, converted: the budget
// is none when omitted or None. None with the exception set on a failure.
struct QueryArguments {
  std::string query;
  std::optional<std::string> budget;
};
std::optional<QueryArguments> query_arguments(const char* full_name, PyObject* args, PyObject* kwargs);

// A new str of UTF-8 text, undecodable bytes replaced; null with the exception set.
PyObject* new_text(const std::string& text);

// A new list of str, one per line; null with the exception set.
PyObject* line_list(const std::vector<std::string>& lines);

// Raises the error as the exception class its kind names, with its message
// as the only argument.
void raise_host_error(const HostError& error);

}  // namespace nilvo::py
