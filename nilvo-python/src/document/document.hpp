#pragma once

// The Python class `nilvo.Document` and its methods (values, value, records,
// nodes, table, plan) over the engine facade's documents and queries. How: a
// Document owns a payload holding the opened `HostDocument`; each method
// matches the query and budget arguments, asks the facade once and converts
// the answer (values through the binding's value conversion, lines as str).
// Invariants: a Document belongs to the thread that made it (another thread
// gets a fault); the method table lives for the process; a facade failure is
// raised as the class its kind names, with its message as the one argument;
// an answer the interpreter has no room for fails as a reading the system
// refuses does, naming the document, never as a bare MemoryError.

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nilvo::py {

// ---------------------------------------------------------------- the class

// What a Document holds: the opened document, with the word it was made under.
struct DocumentPayload {
  HostDocument document;
};

// The class, made once per process on first use (borrowed), or null with an
// exception set.
PyObject* document_type() noexcept;

// A new Document that owns `payload` and belongs to the calling thread; on a
// failed allocation the payload is released and the exception stays set.
PyObject* wrap_document(std::unique_ptr<DocumentPayload> payload);

// The payload of a receiver: null with TypeError when it is not a Document;
// a Fault when the calling thread is not the owner.
DocumentPayload* document_of(PyObject* receiver);

// ---------------------------------------------------------------- the methods

// The conversions the module functions share with the methods follow them.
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
PyObject* new_text(std::string_view text);

// A new list of str, one per line, each made from its span of the one
// buffer; null with the exception set.
PyObject* line_list(const LocatorList& lines);
// The same for texts held one by one.
PyObject* text_list_of(const std::vector<std::string>& texts);

// Raises the error as the exception class its kind names, with its message
// as the only argument.
void raise_host_error(const HostError& error);

// A conversion the interpreter found no room for (a MemoryError set) fails as a reading
// the system refuses does: the module's error "{shown}: the document needs more memory
// than the system gives", the free heap given back. Any other error stays as it is.
// Called once what the answer held is released.
void name_memory_fault(const HostDocument& document);

}  // namespace nilvo::py
