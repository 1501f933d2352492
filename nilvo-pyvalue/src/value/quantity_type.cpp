/*
 * Implements the Python class for a dimensioned value: an immutable object holding a double, a
 * unit string and an optional written form. Instances come either from Python through `construct`
 * or from the engine through `quantity_to_py`, and both paths end in `new_instance`, which places
 * the C++ fields inside the Python allocation. Slots that build C++ strings go through
 * `py_trampoline`, so an exception there becomes a Python one; the getters, comparison and
 * deallocation are entered directly. The class object is created once and shared by both paths.
 */
#include "nilvo-pyvalue/src/value/py_value.hpp"

#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nilvo::py {

namespace {

// Plain C++ data with no Python references, so an instance can be destroyed without touching other
// Python objects and the class needs no garbage-collector support.
struct QuantityFields {
  double magnitude = 0;
  std::string unit;
  std::optional<std::string> written;
};

// `ob_base` has to stay first: the interpreter handles an instance as a `PyObject*`, and
// `fields_of` casts that same address back.
struct QuantityObject {
  PyObject ob_base;
  QuantityFields fields;  // constructed in place right after allocation
};

QuantityFields& fields_of(PyObject* self) { return reinterpret_cast<QuantityObject*>(self)->fields; }

// Shortest text that reads back to the same float, always positional:
// 42000 and not 42000.0 or 4.2e+04.
void append_number(double x, std::string& out) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x > 0 ? "inf" : "-inf";
    return;
  }
  // Room for 309 integer digits or 324 places after the point.
  char buf[400];
  // Without a precision argument `to_chars` picks the shortest digits that round-trip: 42000.0
  // gives 42000 and 0.5 stays 0.5.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// What the host itself would not print: controls, format characters,
// surrogates, private use, unassigned, and separators other than the space.
bool printable(UChar32 c) {
  if (c == ' ') return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Appends the text in double quotes with escapes. Each `continue` inside the switch moves the
// while loop on to the next code point; only a character without a short escape reaches the
// printable test.
void append_quoted(std::string_view text, std::string& out) {
  out += '"';
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    // Advances `i` past the whole sequence, so `start` to `i` spans the original bytes of this
    // character.
    U8_NEXT(s, i, length, c);
    // A stray byte cannot come from a str; it is shown as the replacement character.
    const bool stray = c < 0;
    if (stray) c = 0xFFFD;
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (!stray && printable(c)) {
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
      continue;
    }
    char hex[8];
    auto r = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
    out += "\\u{";
    out.append(hex, r.ptr);
    out += '}';
  }
  out += '"';
}

// The length is passed explicitly, so embedded zero bytes survive. Malformed UTF-8 returns null
// with a decoding error set.
PyObject* make_text(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
}

// Allocates an instance and moves the fields in; nothing can throw after the
// allocation, so the fields are always constructed when dealloc runs.
PyObject* new_instance(PyTypeObject* type, QuantityFields fields) {
  // The limited API hides the members of `PyTypeObject`, so the slot has to be fetched by number.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* self = alloc(type, 0);
  if (self == nullptr) return nullptr;
  new (&reinterpret_cast<QuantityObject*>(self)->fields) QuantityFields(std::move(fields));
  return self;
}

// `receiver` is the class itself, not an instance. After a successful match the first two entries
// are non-null, since two parameters are required; the third may be null.
PyObject* construct(PyObject* receiver, PyObject* args, PyObject* kwargs) {
  static const char* const names[] = {"magnitude", "unit", "written"};
  static const Signature signature{"Quantity()", names, 2};
  PyObject* given[3];
  if (!match_arguments(signature, args, kwargs, given)) return nullptr;

  QuantityFields fields;
  fields.magnitude = PyFloat_AsDouble(given[0]);
  // -1.0 is also a legitimate magnitude, so only a pending exception tells failure apart from
  // `Quantity(-1.0, "m")`.
  if (fields.magnitude == -1.0 && PyErr_Occurred() != nullptr) {
    // Overflow and other host errors pass; only a wrong type is ours to word.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return nullptr;
    // The host's error is dropped first, so that `type_name_of` does not run with an exception
    // pending.
    PyErr_Clear();
    raise_text(PyExc_TypeError, "argument 'magnitude': expected float, got " + type_name_of(given[0]));
    return nullptr;
  }
  std::optional<std::string> unit = text_argument("unit", given[1]);
  if (!unit) return nullptr;
  fields.unit = std::move(*unit);
  // Omitting `written` and passing None both leave the field empty.
  if (given[2] != nullptr && given[2] != Py_None) {
    if (!PyUnicode_Check(given[2])) {
      raise_text(PyExc_TypeError, "argument 'written': expected str or None, got " + type_name_of(given[2]));
      return nullptr;
    }
    fields.written = text_argument("written", given[2]);
    if (!fields.written) return nullptr;
  }
  return new_instance(reinterpret_cast<PyTypeObject*>(receiver), std::move(fields));
}

// There is no init slot, so all argument handling happens here and an instance is complete once it
// is returned.
PyObject* quantity_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return py_trampoline(construct, reinterpret_cast<PyObject*>(type), args, kwargs);
}

// The order matters: the type is read while `self` still exists, the fields are destroyed by hand
// because the free slot only returns raw memory, and the type's reference is dropped last.
void quantity_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  fields_of(self).~QuantityFields();
  auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_slot(self);
  Py_DECREF(type);  // instances of a heap type own a reference to it
}

// Gives, for example, Quantity(magnitude=42000, unit="m", written="42 km"); the last part is left
// out when there is no written form.
PyObject* repr_impl(PyObject* self, PyObject*, PyObject*) {
  const QuantityFields& f = fields_of(self);
  std::string out = "Quantity(magnitude=";
  append_number(f.magnitude, out);
  out += ", unit=";
  append_quoted(f.unit, out);
  if (f.written) {
    out += ", written=";
    append_quoted(*f.written, out);
  }
  out += ')';
  return make_text(out);
}

// Prefers the written form, so the quantity above prints as 42 km, and as 42000 m without one.
PyObject* str_impl(PyObject* self, PyObject*, PyObject*) {
  const QuantityFields& f = fields_of(self);
  if (f.written) return make_text(*f.written);
  std::string out;
  append_number(f.magnitude, out);
  out += ' ';
  out += f.unit;
  return make_text(out);
}

PyObject* quantity_repr(PyObject* self) { return py_trampoline(repr_impl, self, nullptr, nullptr); }
PyObject* quantity_str(PyObject* self) { return py_trampoline(str_impl, self, nullptr, nullptr); }

PyObject* quantity_richcompare(PyObject* self, PyObject* other, int op) {
  if (op == Py_EQ) {
    // NotImplemented lets Python try the other operand's comparison before it falls back to
    // identity.
    if (!PyObject_TypeCheck(other, Py_TYPE(self))) Py_RETURN_NOTIMPLEMENTED;
    const QuantityFields& a = fields_of(self);
    const QuantityFields& b = fields_of(other);
    // Float equality: NaN never equal, -0.0 equal to 0.0; no tolerance.
    const bool equal = a.magnitude == b.magnitude && a.unit == b.unit && a.written == b.written;
    return PyBool_FromLong(equal ? 1 : 0);
  }
  if (op == Py_NE) {
    // Through the full protocol, so a foreign operand gets its own say.
    PyObject* eq = PyObject_RichCompare(self, other, Py_EQ);
    if (eq == nullptr) return nullptr;
    // A foreign operand's `__eq__` may return any object, and testing its truth can itself raise,
    // hence the negative case.
    const int truth = PyObject_IsTrue(eq);
    Py_DECREF(eq);
    if (truth < 0) return nullptr;
    return PyBool_FromLong(truth == 0 ? 1 : 0);
  }
  Py_RETURN_NOTIMPLEMENTED;  // no ordering between quantities
}

// The getters bypass the trampoline, which works because nothing in them throws a C++ exception.
// One that builds a `std::string` would have to go through `py_trampoline`.
PyObject* get_magnitude(PyObject* self, void*) { return PyFloat_FromDouble(fields_of(self).magnitude); }
PyObject* get_unit(PyObject* self, void*) { return make_text(fields_of(self).unit); }
PyObject* get_written(PyObject* self, void*) {
  const std::optional<std::string>& written = fields_of(self).written;
  if (!written) return Py_NewRef(Py_None);
  return make_text(*written);
}

// Null setters make the attributes read-only.
PyGetSetDef g_getset[] = {
    {"magnitude", get_magnitude, nullptr, "The value in the units of `unit` (float).", nullptr},
    {"unit", get_unit, nullptr, "The unit in SI-base expansion (str).", nullptr},
    {"written", get_written, nullptr, "The form the source wrote (str), or None.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Python takes the first line, up to the "--" marker, as the call signature and leaves it out of
// `__doc__`.
constexpr const char kDoc[] =
    "Quantity(magnitude, unit, written=None)\n"
    "--\n"
    "\n"
    "A dimensioned value: the magnitude in the engine's SI-base\n"
    "expansion (`unit`, e.g. `m`, `kg*m^2/s^3`), with the authored\n"
    "form kept for display (`written`, e.g. `42 km`) when the source\n"
    "carried one.";

// Equality is by value but the hash slot refuses, so an instance cannot be a dict key or a set
// member.
PyType_Slot g_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(quantity_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(quantity_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(quantity_repr)},
    {Py_tp_str, reinterpret_cast<void*>(quantity_str)},
    {Py_tp_richcompare, reinterpret_cast<void*>(quantity_richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_getset, g_getset},
    {Py_tp_doc, const_cast<char*>(kDoc)},
    {0, nullptr},
};

// No Py_TPFLAGS_BASETYPE: the class cannot be subclassed.
PyType_Spec g_spec = {
    "nilvo.Quantity",
    static_cast<int>(sizeof(QuantityObject)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    g_slots,
};

// Made under the interpreter lock, which every caller holds; a borrowed
// reference kept for the life of the process.
PyObject* quantity_class() {
  // A failed creation leaves this null, so the next call tries again.
  static PyObject* type = nullptr;
  if (type == nullptr) type = PyType_FromSpec(&g_spec);
  return type;
}

}  // namespace

PyObject* quantity_type(PyObject* /*module*/) {
  PyObject* type = quantity_class();
  // The static keeps its own reference and the caller gets a second one; a null from a failed
  // creation passes through.
  Py_XINCREF(type);
  return type;
}

// Has no boundary of its own: a C++ exception from the string copies travels up to the enclosing
// module call.
PyObject* quantity_to_py(const Quantity& quantity) {
  PyObject* type = quantity_class();
  if (type == nullptr) return nullptr;
  QuantityFields fields;
  fields.magnitude = quantity.magnitude;
  fields.unit = quantity.unit;
  // Number 42 with unit km is stored as the text 42 km; the number is not kept separately.
  if (quantity.written) {
    std::string written;
    append_number(quantity.written->number, written);
    written += ' ';
    written += quantity.written->unit;
    fields.written = std::move(written);
  }
  return new_instance(reinterpret_cast<PyTypeObject*>(type), std::move(fields));
}

}  // namespace nilvo::py
