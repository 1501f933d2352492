#include "nilvo-pyvalue/src/bind/bind.hpp"

#include "nilvo-base/src/parallel/parallel.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace nilvo::py {

namespace {

thread_local int t_depth = 0;

std::mutex& deferred_mutex() {
  static std::mutex m;
  return m;
}

std::vector<PyObject*>& deferred_list() {
  static std::vector<PyObject*> list;
  return list;
}

void apply_deferred_releases() noexcept {
  std::vector<PyObject*> pending;
  {
    std::lock_guard<std::mutex> lock(deferred_mutex());
    pending.swap(deferred_list());
  }
  for (PyObject* o : pending) Py_DECREF(o);
}

[[noreturn]] void abort_on_second_fault() noexcept {
  std::fputs("uncaught panic at ffi boundary\n", stderr);
  std::fflush(stderr);
  std::abort();
}

constexpr const char* kFaultWithoutText = "internal fault";

// Sets the fault exception for the exception being handled. A fault while
// doing so cannot be reported any more: the process stops.
void raise_current_fault() noexcept {
  try {
    std::string message;
    try {
      throw;
    } catch (const std::bad_alloc&) {
      // Running out of memory is the host's own error, not a broken invariant.
      PyErr_NoMemory();
      return;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      message = kFaultWithoutText;
    }
    if (message.empty()) message = kFaultWithoutText;
    PyObject* type = fault_exception_type();
    if (type == nullptr) return;  // creating the class failed; that error stays set
    PyErr_SetString(type, message.c_str());
  } catch (...) {
    abort_on_second_fault();
  }
}

}  // namespace

void release_ref(PyObject* object) noexcept {
  if (object == nullptr) return;
  if (t_depth > 0) {
    Py_DECREF(object);
    return;
  }
  try {
    std::lock_guard<std::mutex> lock(deferred_mutex());
    deferred_list().push_back(object);
  } catch (...) {
    abort_on_second_fault();
  }
}

int call_depth() noexcept { return t_depth; }

CallScope::CallScope() noexcept {
  ++t_depth;
  // Made while memory is at hand, not at the first throw when a budget runs out.
  // A thread that cannot have it reads on as before.
  if (t_depth == 1) make_thread_storage();
  apply_deferred_releases();
}

CallScope::~CallScope() { --t_depth; }

PyObject* fault_exception_type() noexcept {
  // Created under the interpreter lock, which every caller holds, and kept for
  // the life of the process.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewExceptionWithDoc(
        "nilvo.EngineFault",
        "A fatal fault inside the nilvo engine or its binding. It derives from\n"
        "BaseException so that handlers of Exception do not swallow it.",
        PyExc_BaseException, nullptr);
  }
  return type;
}

PyObject* py_trampoline(CallImpl impl, PyObject* receiver, PyObject* args, PyObject* kwargs) noexcept {
  CallScope scope;
  try {
    PyObject* result = impl(receiver, args, kwargs);
    if (result == nullptr && PyErr_Occurred() == nullptr) {
      throw Fault("a call returned no result and set no error");
    }
    return result;
  } catch (...) {
    raise_current_fault();
    return nullptr;
  }
}

int exec_trampoline(ExecImpl impl, PyObject* module) noexcept {
  CallScope scope;
  try {
    int rc = impl(module);
    if (rc != 0 && PyErr_Occurred() == nullptr) {
      throw Fault("module population failed without an error");
    }
    return rc == 0 ? 0 : -1;
  } catch (...) {
    raise_current_fault();
    return -1;
  }
}

}  // namespace nilvo::py
