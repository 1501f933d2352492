#include "nilvo-pyvalue/src/bind/bind.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace nilvo::py {

namespace {

thread_local int t_depth = 0;
// How many engine turns this thread holds (nested calls take none of their own).
thread_local int t_turns = 0;

std::mutex& engine_turn_mutex() {
  static std::mutex m;
  return m;
}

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
  apply_deferred_releases();
}

CallScope::~CallScope() { --t_depth; }

namespace {

// Whether the interpreter is finalizing (sys.is_finalizing(), or no sys left);
// an exception already set stays as it was.
bool interpreter_finalizing() noexcept {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  bool finalizing = true;
  if (PyObject* ask = PySys_GetObject("is_finalizing")) {  // borrowed
    if (PyObject* answer = PyObject_CallNoArgs(ask)) {
      finalizing = PyObject_IsTrue(answer) != 0;
      Py_DECREF(answer);
    }
  }
  PyErr_Clear();
  PyErr_Restore(type, value, trace);
  return finalizing;
}

}  // namespace

EngineTurn::EngineTurn(Wait wait) noexcept {
  if (t_turns > 0) {
    ++t_turns;
    return;
  }
  std::mutex& turn = engine_turn_mutex();
  if (!turn.try_lock()) {
    if (wait == Wait::until_exit && interpreter_finalizing()) {
      held_ = false;
      return;
    }
    // Waiting with the interpreter lock held would stall the thread that has
    // the turn as soon as it wants the interpreter back.
    PyThreadState* saved = PyEval_SaveThread();
    turn.lock();
    PyEval_RestoreThread(saved);
  }
  owns_ = true;
  ++t_turns;
}

EngineTurn::~EngineTurn() {
  if (!held_) return;
  --t_turns;
  if (owns_) engine_turn_mutex().unlock();
}


InterpreterLockRelease::InterpreterLockRelease() noexcept : saved_(nullptr), depth_(t_depth) {
  // Outside the interpreter lock this thread counts as outside the module, so
  // a reference given up meanwhile is deferred instead of released unlocked.
  t_depth = 0;
  saved_ = PyEval_SaveThread();
}

InterpreterLockRelease::~InterpreterLockRelease() {
  PyEval_RestoreThread(saved_);
  t_depth = depth_;
}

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
