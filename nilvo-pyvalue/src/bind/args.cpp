/*
 * Python call arguments are matched to a parameter list and turned into C++ values, and a refusal
 * leaves a Python exception pending. match_arguments sorts positional and keyword arguments into
 * one slot per parameter, without taking references; the converters then take one object each and
 * return nullopt once an error is set. Most messages end in raise_text, and conversion errors also
 * pass through prefix_type_error, which puts the parameter's name in front. The last functions
 * raise an exception from a class name given as text. The calling thread must hold the interpreter
 * lock throughout.
 */
#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <cstring>

namespace nilvo::py {

namespace {

// Joins names the way Python's own messages do: two become 'a' and 'b', three become 'a', 'b', and
// 'c', with a comma before the "and".
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2) {
        out += " and ";
      } else if (i + 1 == names.size()) {
        out += ", and ";
      } else {
        out += ", ";
      }
    }
    out += "'" + names[i] + "'";
  }
  return out;
}

std::optional<std::string> utf8_of(PyObject* text) {
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, so the text is copied out. A str with a lone surrogate
  // has no UTF-8 form; that gives null with a UnicodeEncodeError pending.
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

// Serves the building of error messages, so a missing attribute or one that is not a str yields
// empty text and its own error is cleared. Call it with no error pending, or that one could be
// cleared too.
std::string attribute_text(PyObject* object, const char* attribute) {
  PyRef value = PyRef::steal(PyObject_GetAttrString(object, attribute));
  if (!value || !PyUnicode_Check(value.get())) {
    PyErr_Clear();
    return {};
  }
  std::optional<std::string> text = utf8_of(value.get());
  if (!text) {
    PyErr_Clear();
    return {};
  }
  return *text;
}

// Re-raises a pending TypeError with the parameter's name in front; any
// other exception stays as it is.
void prefix_type_error(const char* name) {
  // An exception must be pending when this is called. A UnicodeEncodeError is a ValueError, so it
  // passes through without the prefix.
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  // Normalising may replace the three pointers, so they are handed to their owners only
  // afterwards. It also makes the value a real exception object whose str is the message.
  PyErr_NormalizeException(&type, &value, &trace);
  PyRef owned_type = PyRef::steal(type);
  PyRef owned_value = PyRef::steal(value);
  PyRef owned_trace = PyRef::steal(trace);
  std::string reason;
  if (owned_value) {
    PyRef text = PyRef::steal(PyObject_Str(owned_value.get()));
    if (text) {
      if (auto t = utf8_of(text.get())) reason = *t;
    }
    // If str() itself failed, that error is dropped and the reason stays empty; the TypeError
    // below is still raised.
    PyErr_Clear();
  }
  raise_text(PyExc_TypeError, std::string("argument '") + name + "': " + reason);
}

void conversion_failed(const char* name, const std::string& reason) {
  // The bare reason is raised first and then rewritten, so both kinds of conversion error get the
  // same prefix: "expected bool, got int" becomes "argument 'graft': expected bool, got int".
  raise_text(PyExc_TypeError, reason);
  prefix_type_error(name);
}

std::string expected_message(const char* wanted, PyObject* value) {
  return std::string("expected ") + wanted + ", got " + type_name_of(value);
}

}  // namespace

void raise_text(PyObject* type, const std::string& message) {
  // Bytes that are not UTF-8 turn into replacement characters, so a message quoting odd input can
  // still be raised.
  PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  // The decoder has left its own error pending, so the caller still sees a failure.
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

std::string type_name_of(PyObject* value) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
  std::string name = attribute_text(type, "__name__");
  std::string module = attribute_text(type, "__module__");
  if (name.empty()) name = "object";
  // Builtin types go by their bare name, such as int; others carry their module, as in
  // numpy.bool_.
  if (module.empty() || module == "builtins") return name;
  return module + "." + name;
}

bool match_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
  const std::size_t count = sig.names.size();
  // Null stands for "not given" in all that follows, so old contents must go first. The span needs
  // at least as many slots as the signature has names.
  for (auto& slot : out) slot = nullptr;

  const Py_ssize_t given = args == nullptr ? 0 : PyTuple_Size(args);
  // A size of -1 means that args was no tuple, and the error is already set.
  if (given < 0) return false;
  const auto positional = static_cast<std::size_t>(given);
  if (positional > count) {
    // "was" can only come up for a signature without parameters, since one argument is then
    // already too many.
    const char* verb = positional == 1 ? "was" : "were";
    std::string message = std::string(sig.full_name);
    // For open(), with one of four names required, five arguments read "takes from 1 to 4
    // positional arguments but 5 were given".
    if (sig.required == count) {
      message += " takes " + std::to_string(count) + " positional arguments but " + std::to_string(positional) + " " +
                 verb + " given";
    } else {
      message += " takes from " + std::to_string(sig.required) + " to " + std::to_string(count) +
                 " positional arguments but " + std::to_string(positional) + " " + verb + " given";
    }
    raise_text(PyExc_TypeError, message);
    return false;
  }
  // PyTuple_GetItem lends its reference, as PyDict_Next does below, so the slots are valid only
  // while args and kwargs live.
  for (std::size_t i = 0; i < positional; ++i) out[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));

  if (kwargs != nullptr) {
    Py_ssize_t pos = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      if (!PyUnicode_Check(key)) {
        raise_text(PyExc_TypeError, std::string(sig.full_name) + " keywords must be strings");
        return false;
      }
      // Compared in place: a matching call builds no text.
      std::size_t index = count;
      for (std::size_t i = 0; i < count; ++i) {
        // This comparison sets no error, and it needs the signature's names to be plain ASCII.
        if (PyUnicode_CompareWithASCIIString(key, sig.names[i]) == 0) {
          index = i;
          break;
        }
      }
      if (index == count) {
        // A keyword with no UTF-8 form cannot be quoted; the encoding error stays pending instead.
        std::optional<std::string> name = utf8_of(key);
        if (!name) return false;
        raise_text(PyExc_TypeError,
                   std::string(sig.full_name) + " got an unexpected keyword argument '" + *name + "'");
        return false;
      }
      // Keys of a dict are unique, so a filled slot must have come from a positional argument.
      if (out[index] != nullptr) {
        raise_text(PyExc_TypeError,
                   std::string(sig.full_name) + " got multiple values for argument '" + sig.names[index] + "'");
        return false;
      }
      out[index] = value;
    }
  }

  std::vector<std::string> missing;
  // This has to wait until the keywords are placed, as they can fill required slots too. Optional
  // slots may stay null, and the caller must expect that.
  for (std::size_t i = 0; i < sig.required; ++i) {
    if (out[i] == nullptr) missing.emplace_back(sig.names[i]);
  }
  if (!missing.empty()) {
    raise_text(PyExc_TypeError, std::string(sig.full_name) + " missing " + std::to_string(missing.size()) +
                                    " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                                    ": " + quoted_list(missing));
    return false;
  }
  return true;
}

std::optional<std::string> text_argument(const char* name, PyObject* value) {
  // The view borrows from the Python object, so it is copied here for callers that keep the text
  // longer.
  auto view = text_view_argument(name, value);
  if (!view) return std::nullopt;
  return std::string(*view);
}

std::optional<std::string_view> text_view_argument(const char* name, PyObject* value) {
  if (!PyUnicode_Check(value)) {
    conversion_failed(name, expected_message("str", value));
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) {
    prefix_type_error(name);
    return std::nullopt;
  }
  // The view points into the str object's cached buffer and is valid only as long as that object
  // is alive.
  return std::string_view(data, static_cast<std::size_t>(size));
}

std::optional<bool> flag_argument(const char* name, PyObject* value) {
  if (PyBool_Check(value)) return value == Py_True;
  // NumPy's boolean scalar is accepted through its __bool__.
  const std::string type = type_name_of(value);
  // The type goes by one name or the other depending on the NumPy release. Comparing names spares
  // this code a dependency on NumPy.
  if (type == "numpy.bool_" || type == "numpy.bool") {
    int truth = PyObject_IsTrue(value);
    // A __bool__ that raises gives -1, which must not be taken for true.
    if (truth < 0) {
      prefix_type_error(name);
      return std::nullopt;
    }
    return truth == 1;
  }
  conversion_failed(name, expected_message("bool", value));
  return std::nullopt;
}

std::optional<std::string> path_argument(const char* name, PyObject* value) {
  // A str or bytes comes back as it is, and other objects are asked for their __fspath__; without
  // one the TypeError gets the parameter's name.
  PyRef path = PyRef::steal(PyOS_FSPath(value));
  if (!path) {
    prefix_type_error(name);
    return std::nullopt;
  }
  if (!PyUnicode_Check(path.get())) {
    // The type named is that of the path result, not of the object passed in, so an object whose
    // __fspath__ gives bytes reads "expected str path, got bytes".
    conversion_failed(name, expected_message("str path", path.get()));
    return std::nullopt;
  }
  // The file system encoding is used instead of UTF-8. On POSIX it turns surrogates that stand for
  // undecodable bytes back into those bytes, so such file names still work.
  PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
  if (!encoded) {
    prefix_type_error(name);
    return std::nullopt;
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) != 0) return std::nullopt;
  std::string out(data, static_cast<std::size_t>(size));
  // A C file call would stop at the null byte and open a shorter path than the one given.
  if (out.find('\0') != std::string::npos) {
    raise_text(PyExc_ValueError, "embedded null byte");
    return std::nullopt;
  }
  return out;
}

std::optional<std::vector<std::string>> text_list_argument(const char* name, PyObject* value) {
  // A str passes the sequence check, and its items are one-letter strings, so it has to be turned
  // away by name.
  if (PyUnicode_Check(value) || !PySequence_Check(value)) {
    conversion_failed(name, expected_message("a sequence of str", value));
    return std::nullopt;
  }
  // The size is read once. If the sequence shrinks while its items are fetched, PySequence_GetItem
  // fails with an IndexError, which goes out without the prefix.
  const Py_ssize_t size = PySequence_Size(value);
  if (size < 0) {
    prefix_type_error(name);
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyRef item = PyRef::steal(PySequence_GetItem(value, i));
    if (!item) {
      prefix_type_error(name);
      return std::nullopt;
    }
    if (!PyUnicode_Check(item.get())) {
      conversion_failed(name, "item " + std::to_string(i) + ": " + expected_message("str", item.get()));
      return std::nullopt;
    }
    // The item's reference is dropped at the end of each pass, so its text must be copied.
    std::optional<std::string> text = utf8_of(item.get());
    if (!text) {
      prefix_type_error(name);
      return std::nullopt;
    }
    out.push_back(std::move(*text));
  }
  return out;
}

// ---------------------------------------------------------------- failures by class name

void raise_engine_error(std::string_view message) { raise_text(PyExc_ValueError, std::string(message)); }

// Returns a borrowed class object, or null without setting an error when the name is not in the
// table. The match is exact and case counts.
PyObject* exception_class_named(std::string_view type_name) noexcept {
  // The interpreter's own objects, not a lookup in builtins: a script that
  // rebinds a builtin name changes nothing here.
  const struct {
    std::string_view name;
    PyObject* type;
  } classes[] = {
      {"ValueError", PyExc_ValueError},
      {"TypeError", PyExc_TypeError},
      {"OSError", PyExc_OSError},
      {"FileNotFoundError", PyExc_FileNotFoundError},
      {"PermissionError", PyExc_PermissionError},
      {"IsADirectoryError", PyExc_IsADirectoryError},
      {"NotADirectoryError", PyExc_NotADirectoryError},
      {"FileExistsError", PyExc_FileExistsError},
      {"BlockingIOError", PyExc_BlockingIOError},
      {"InterruptedError", PyExc_InterruptedError},
      {"TimeoutError", PyExc_TimeoutError},
      {"BrokenPipeError", PyExc_BrokenPipeError},
      {"ConnectionRefusedError", PyExc_ConnectionRefusedError},
      {"ConnectionResetError", PyExc_ConnectionResetError},
      {"ConnectionAbortedError", PyExc_ConnectionAbortedError},
      {"MemoryError", PyExc_MemoryError},
  };
  for (const auto& entry : classes) {
    if (entry.name == type_name) return entry.type;
  }
  return nullptr;
}

void raise_exception_named(std::string_view type_name, const std::string& message) {
  PyObject* type = exception_class_named(type_name);
  if (type == nullptr) {
    // An unknown name still raises something, and the original message is kept in the text so that
    // it is not lost.
    raise_text(PyExc_SystemError, "no exception class named " + std::string(type_name) + " for: " + message);
    return;
  }
  raise_text(type, message);
}

}  // namespace nilvo::py
