/*
 * Converts engine values to Python objects and checks them mostly from the Python side: an
 * expression is evaluated with the object bound to `v`, and the text of its result is compared.
 * Table-driven tests pass their cases through `run_cases`, which converts, evaluates and then
 * checks that no exception is left pending. Failures come back as texts too, so a broken case
 * shows its Python error in the mismatch. The remaining tests hold the references themselves, to
 * walk deep results, count references or take the exception of a failed conversion.
 */
#include "nilvo-pyvalue/src/bind/bind.hpp"
#include "nilvo-pyvalue/src/value/py_value.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-pyvalue/tests/embedded_python.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using nilvo::Field;
using nilvo::Fields;
using nilvo::List;
using nilvo::Value;
using nilvo::py::PyRef;
using namespace nilvo::py::testing;


// Every test runs as if inside a module call, so references go at once.
class ValueToPy : public ::testing::Test {
 protected:
  // Lives as long as the fixture, so it covers the whole test body. The tests that compare
  // reference counts rely on references being dropped at once.
  nilvo::py::CallScope scope_;
};


// Evaluates a Python expression with `v` bound to `object` and `datetime`,
// `math` imported; the expression's value as text, or the error it raised.
std::string eval_with(PyObject* object, const char* expression) {
  PyRef globals = PyRef::steal(PyDict_New());
  // Names such as `type`, `len` and `repr` in the expressions are found through this entry. The
  // builtins are a borrowed reference and the dict takes its own, so nothing is released here.
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  for (const char* name : {"datetime", "math"}) {
    PyRef module = PyRef::steal(PyImport_ImportModule(name));
    if (!module) return "error: " + take_error().message;
    PyDict_SetItemString(globals.get(), name, module.get());
  }
  // The dict takes its own reference to `object` and gives it back when `globals` goes, so the
  // caller's ownership is unchanged.
  PyDict_SetItemString(globals.get(), "v", object);
  // `Py_eval_input` accepts a single expression and no statements, so a case with several checks
  // joins them with `and` or in a tuple.
  PyRef code = PyRef::steal(Py_CompileString(expression, "<test>", Py_eval_input));
  if (!code) return "error: " + take_error().message;
  PyRef result = PyRef::steal(PyEval_EvalCode(code.get(), globals.get(), globals.get()));
  if (!result) return "error: " + take_error().message;
  // This is `str`, not `repr`: a text result has no quotes, but texts inside a tuple or list do.
  // So `v.isoformat()` alone is expected bare, and within a tuple quoted.
  return str_of(result.get());
}

// Converts and evaluates; a failed conversion shows its error instead.
std::string convert_and_eval(const Value& value, const char* expression) {
  PyRef object = PyRef::steal(nilvo::py::value_to_py(value));
  // The prefix differs from the "error: " of `eval_with`, so a mismatch tells whether converting
  // or evaluating failed.
  if (!object) return "conversion error: " + take_error().message;
  return eval_with(object.get(), expression);
}

// Fields are appended in the given order and a repeated name is appended again, which the
// repeated-name case needs.
Value record(std::initializer_list<std::pair<const char*, std::int64_t>> fields) {
  Fields out;
  for (const auto& [name, n] : fields) out.push_back(Field{name, Value::integer(n)});
  return Value::record(std::move(out));
}

Value list_of(std::initializer_list<Value> items) { return nilvo::list_value(List(items)); }

// A library value whose host object the test chooses. A null host plays a value that belongs to
// another library, which the conversion refuses with a TypeError naming `kind()`.
class TestLibrary : public nilvo::LibraryValue {
 public:
  explicit TestLibrary(PyObject* host) : host_(host) {}
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "a database"; }
  // The converter casts this pointer straight back to `PyObject*`, so it must be one.
  void* host_object() const override { return host_; }

 private:
  // Borrowed: no reference is taken, so the test must keep the host alive. It also means that
  // changes in the host's count come from the conversion alone.
  PyObject* host_;
};

Value library(PyObject* host) { return Value::library(std::make_shared<TestLibrary>(host)); }

// `expected` is the `str` text of what `expression` gives, so a true condition is written "True".
struct Case {
  const char* what;
  Value value;
  const char* expression;
  const char* expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(convert_and_eval(c.value, c.expression), c.expected) << c.what;
    // A conversion could return an object and still leave an exception set; this catches it.
    // Failed cases have already had theirs taken, so one does not spill into the next.
    EXPECT_EQ(PyErr_Occurred(), nullptr) << c.what;
  }
}

// Negative zero is checked through `copysign`, since -0.0 == 0.0 would hide a lost sign, and NaN
// through `isnan`, since it equals nothing. The text case counts code points: 8 characters from 12
// bytes of UTF-8. The NUL case passes its length, as the literal alone would end at the NUL.
TEST_F(ValueToPy, Scalars) {
  run_cases({
      {"null", Value::null(), "v is None", "True"},
      {"true", Value::boolean(true), "v is True", "True"},
      {"false", Value::boolean(false), "v is False", "True"},
      {"least integer", Value::integer(std::numeric_limits<std::int64_t>::min()), "v == -2**63 and type(v) is int",
       "True"},
      {"greatest integer", Value::integer(std::numeric_limits<std::int64_t>::max()), "v == 2**63 - 1", "True"},
      {"float", Value::real(0.1), "type(v) is float and v == 0.1", "True"},
      {"NaN", Value::real(std::nan("")), "math.isnan(v)", "True"},
      {"infinity", Value::real(-HUGE_VAL), "v == -math.inf", "True"},
      {"negative zero", Value::real(-0.0), "math.copysign(1.0, v)", "-1.0"},
      {"text", Value::text("Zürich \xF0\x9F\x97\xBA"), "len(v), v[1]", "(8, '\xC3\xBC')"},
      {"text with NUL", Value::text(std::string("a\0b", 3)), "v == 'a\\0b'", "True"},
  });
}

TEST_F(ValueToPy, InstantsAndDurations) {
  using nilvo::Duration;
  using nilvo::Instant;
  // Offsets are minutes: -90 puts the epoch at 22:30 on the 31st, the day before. Seconds are
  // floored and nanoseconds count upwards from them, so (-1, 500000000) is half a second before
  // the epoch. 90061 s is one day and 3661 s, and 1999 ns is cut to 1 microsecond.
  run_cases({
      {"1 500 ns", Value::instant(Instant{0, 1500, {}}), "v.microsecond", "1"},
      {"sub-microsecond digits dropped", Value::instant(Instant{0, 999'999'999, {}}), "v.microsecond", "999999"},
      {"offset -90", Value::instant(Instant{0, 0, std::int16_t{-90}}),
       "(v.utcoffset() == datetime.timedelta(minutes=-90), v.hour, v.minute, v.day)", "(True, 22, 30, 31)"},
      {"offset +120 keeps the wall clock at the offset",
       Value::instant(Instant{1'715'509'800, 0, std::int16_t{120}}), "v.isoformat()", "2024-05-12T12:30:00+02:00"},
      {"offset 0", Value::instant(Instant{0, 0, std::int16_t{0}}), "v.utcoffset() == datetime.timedelta(0)", "True"},
      {"no offset is UTC", Value::instant(Instant{86'400, 0, {}}), "(v.tzinfo is datetime.timezone.utc, v.isoformat())",
       "(True, '1970-01-02T00:00:00+00:00')"},
      {"before the epoch", Value::instant(Instant{-1, 500'000'000, {}}), "v.isoformat()",
       "1969-12-31T23:59:59.500000+00:00"},
      {"-1.5 s", Value::duration(Duration{-2, 500'000'000}), "v == datetime.timedelta(0, -2, 500000)", "True"},
      {"duration sub-microsecond", Value::duration(Duration{90'061, 1999}), "(v.days, v.seconds, v.microseconds)",
       "(1, 3661, 1)"},
  });
}

TEST_F(ValueToPy, HostRangeErrorsPassThrough) {
  // Beyond datetime's years and timedelta's days: the host's own errors.
  PyRef instant = PyRef::steal(
      nilvo::py::value_to_py(Value::instant(nilvo::Instant{std::numeric_limits<std::int64_t>::max(), 0, {}})));
  EXPECT_FALSE(instant);
  Caught caught = take_error();
  // Stops here if nothing was raised, because the subclass check below needs a real class.
  ASSERT_TRUE(caught.type);
  // Only the base class is checked: which error `fromtimestamp` raises for such a value can depend
  // on the platform.
  EXPECT_EQ(PyObject_IsSubclass(caught.type.get(), PyExc_Exception), 1) << caught.message;

  PyRef duration = PyRef::steal(
      nilvo::py::value_to_py(Value::duration(nilvo::Duration{std::numeric_limits<std::int64_t>::min(), 0})));
  EXPECT_FALSE(duration);
  caught = take_error();
  // -2**63 s is about 10**14 days, while timedelta allows 999999999 days either way.
  EXPECT_EQ(caught.type.get(), PyExc_OverflowError) << caught.message;
}

TEST_F(ValueToPy, PeriodAndQuantity) {
  std::optional<nilvo::Period> month = nilvo::parse_period("2024-05");
  // Must stop the test on failure, since `*month` is read below.
  ASSERT_TRUE(month);
  // Magnitudes are in the base unit while the written form keeps the number and unit as entered:
  // 42 km is 42000 m, and 5 km/h is 5 / 3.6 m/s. `str` shows the written form when there is one,
  // otherwise magnitude and unit, as in "2048 B".
  nilvo::Quantity km{42000, "m", nilvo::WrittenForm{42, "km"}};
  nilvo::Quantity speed{1.3888888888888888, "m/s", nilvo::WrittenForm{5, "km/h"}};
  nilvo::Quantity tiny{1e-7, "m", nilvo::WrittenForm{1e-7, "m"}};
  run_cases({
      {"period", Value::period(*month), "(type(v).__name__, v)", "('str', '2024-05')"},
      {"quantity with written form", Value::quantity(km), "repr(v)",
       "Quantity(magnitude=42000, unit=\"m\", written=\"42 km\")"},
      {"written number without exponent", Value::quantity(tiny), "v.written", "0.0000001 m"},
      {"quantity", Value::quantity(speed), "(v.magnitude, v.unit, str(v))", "(1.3888888888888888, 'm/s', '5 km/h')"},
      {"byte size has no written form", nilvo::byte_size_value(2048), "(v.written, str(v))", "(None, '2048 B')"},
      {"quantity class", nilvo::byte_size_value(1), "type(v).__module__ + '.' + type(v).__qualname__",
       "nilvo.Quantity"},
  });
}

TEST_F(ValueToPy, ListsRecordsAndTables) {
  Value nested = list_of({Value::null(), record({{"x", 1}}), list_of({Value::integer(2), list_of({})})});

  nilvo::TableData named;
  // The first row sets `a` to 1, `b` to 2, then `a` to 3 in its old place. The second has one
  // cell, so it gets one key.
  named.header = std::vector<std::string>{"a", "b", "a"};
  named.rows = {{Value::integer(1), Value::integer(2), Value::integer(3)}, {Value::integer(4)}};
  nilvo::TableData single;
  // The first row alone decides the shape. It has one cell, so each row gives its first cell: the
  // empty row becomes None, and the 2 of the last row does not appear.
  single.rows = {{Value::text("x")}, {}, {Value::integer(1), Value::integer(2)}};
  nilvo::TableData plain;
  // Here the first row has two cells, so every row becomes a list, even the empty one and the one
  // with a single cell.
  plain.rows = {{Value::integer(1), Value::integer(2)}, {}, {nested}};

  run_cases({
      {"repeated name: first place, last value", record({{"a", 1}, {"b", 2}, {"a", 3}}), "list(v.items())",
       "[('a', 3), ('b', 2)]"},
      {"nesting kept", nested, "v", "[None, {'x': 1}, [2, []]]"},
      {"empty record", Value::record({}), "v == {} and type(v) is dict", "True"},
      {"table with header: records of the shorter length", nilvo::table_value(named), "v",
       "[{'a': 3, 'b': 2}, {'a': 4}]"},
      {"table of one-cell rows: the cells", nilvo::table_value(single), "v", "['x', None, 1]"},
      {"table of wider rows: lists", nilvo::table_value(plain), "v", "[[1, 2], [], [[None, {'x': 1}, [2, []]]]]"},
      {"empty table", nilvo::table_value(nilvo::TableData{}), "v", "[]"},
      {"table inside a record", Value::record({Field{"t", nilvo::table_value(single)}}), "v",
       "{'t': ['x', None, 1]}"},
  });
}

// Recursion at this depth would risk overflowing the native stack. Each round adds a list, and
// every third also a record around it, so the result has 100000 lists and 33334 dicts.
TEST_F(ValueToPy, DeepNestingConverts) {
  constexpr int kDepth = 100'000;
  Value deep = Value::text("bottom");
  for (int i = 0; i < kDepth; ++i) {
    List items;
    items.push_back(std::move(deep));
    // The integer marks its level, so the walk below can tell that levels are in order. It comes
    // after the nested value, so the converter must return to this list once the deep part is
    // finished.
    if (i % 2 == 0) items.push_back(Value::integer(i));
    deep = i % 3 == 0 ? Value::record({Field{"k", nilvo::list_value(std::move(items))}})
                      : nilvo::list_value(std::move(items));
  }
  PyRef object = PyRef::steal(nilvo::py::value_to_py(deep));
  ASSERT_TRUE(object) << take_error().message;
  // Walk down without recursion: every level is there, in order.
  PyObject* at = object.get();
  int levels = 0;
  // The last round built the outermost level, so the walk counts down.
  for (int i = kDepth - 1; i >= 0; --i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(PyDict_Check(at)) << "level " << i;
      // This and `PyList_GetItem` give borrowed references. `object` keeps the whole structure
      // alive, so nothing is released on the way down.
      at = PyDict_GetItemString(at, "k");
      ASSERT_NE(at, nullptr);
    }
    ASSERT_TRUE(PyList_Check(at)) << "level " << i;
    ASSERT_EQ(PyList_Size(at), i % 2 == 0 ? 2 : 1) << "level " << i;
    if (i % 2 == 0) {
      ASSERT_EQ(PyLong_AsLong(PyList_GetItem(at, 1)), i);
    }
    at = PyList_GetItem(at, 0);
    ++levels;
  }
  EXPECT_EQ(levels, kDepth);
  EXPECT_EQ(utf8(at), "bottom");
}

TEST_F(ValueToPy, LibraryValues) {
  PyRef host = PyRef::steal(PyList_New(0));
  const Py_ssize_t before = Py_REFCNT(host.get());
  {
    PyRef object = PyRef::steal(nilvo::py::value_to_py(library(host.get())));
    EXPECT_EQ(object.get(), host.get()) << "the wrapped object itself";
    // The extra reference is the one `object` holds; the engine value was a temporary and took
    // none.
    EXPECT_EQ(Py_REFCNT(host.get()), before + 1);
  }
  EXPECT_EQ(Py_REFCNT(host.get()), before);

  EXPECT_EQ(nilvo::py::value_to_py(library(nullptr)), nullptr);
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_TypeError);
  EXPECT_EQ(caught.message, "sqlite is a library value of another library");
}

TEST_F(ValueToPy, FailureReleasesEverythingBuilt) {
  // The host object is referenced from the partly built containers; after the
  // failure its count is back where it was.
  PyRef host = PyRef::steal(PyList_New(0));
  const Py_ssize_t before = Py_REFCNT(host.get());
  Value inner = list_of({library(host.get()), Value::record({Field{"h", library(host.get())}})});
  // Conversion runs in order, so it fails at the record "bad", after the host and `inner` are
  // done. The last item is never reached.
  Value failing = list_of({library(host.get()), inner, Value::record({Field{"bad", library(nullptr)}}),
                           library(host.get())});
  // Each wrapper puts the host before the nested list, so it is already stored when the failure
  // comes. By then the unfinished containers hold 1003 references to it: 1000 from here, one from
  // the innermost list and two through `inner`.
  for (int depth = 0; depth < 1000; ++depth) failing = list_of({library(host.get()), failing});

  EXPECT_EQ(nilvo::py::value_to_py(failing), nullptr);
  Caught caught = take_error();
  EXPECT_EQ(caught.type.get(), PyExc_TypeError);
  EXPECT_EQ(caught.message, "sqlite is a library value of another library");
  EXPECT_EQ(Py_REFCNT(host.get()), before);
}

TEST_F(ValueToPy, RecordValueToPy) {
  PyRef dict = PyRef::steal(nilvo::py::record_value_to_py(record({{"a", 1}})));
  ASSERT_TRUE(dict);
  EXPECT_EQ(eval_with(dict.get(), "v"), "{'a': 1}");

  const Value others[] = {Value::integer(7), list_of({Value::integer(1), Value::text("x")})};
  for (const Value& other : others) {
    EXPECT_EQ(nilvo::py::record_value_to_py(other), nullptr);
    Caught caught = take_error();
    EXPECT_EQ(caught.type.get(), PyExc_TypeError);
    // The expected text calls `display_text` itself, so this checks that the refused value is
    // shown, not how it is formatted.
    EXPECT_EQ(caught.message, "records() expects record results (rec(...)); got " + nilvo::display_text(other));
  }
}

}  // namespace
