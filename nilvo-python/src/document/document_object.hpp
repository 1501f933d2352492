#pragma once

// The Python class `nilvo.Document`: a payload owned by the object and bound
// to the thread that made it.

#include "nilvo-open/src/facade/facade.hpp"
#include "nilvo-pyvalue/src/bind/ref.hpp"

#include <memory>

namespace nilvo::py {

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

}  // namespace nilvo::py
