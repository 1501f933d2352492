"""The Quantity class: construction, fields, text forms and comparison."""

import inspect
import math
import weakref

import pytest

import nilvo
from nilvo import Quantity


class Floatish:
    def __float__(self):
        return 2.5


class Indexish:
    def __index__(self):
        return 7


@pytest.mark.parametrize("magnitude, expected", [
    (5, 5.0),
    (-0.0, -0.0),
    (Floatish(), 2.5),
    (Indexish(), 7.0),
    (True, 1.0),
])
def test_magnitude_converts_to_float(magnitude, expected):
    q = Quantity(magnitude, "m")
    assert type(q.magnitude) is float
    assert q.magnitude == expected
    assert math.copysign(1.0, q.magnitude) == math.copysign(1.0, expected)


def test_fields_by_position_and_keyword():
    q = Quantity(unit="kg*m^2/s^3", magnitude=1.5)
    assert (q.magnitude, q.unit, q.written) == (1.5, "kg*m^2/s^3", None)
    assert Quantity(1, "m", None).written is None
    assert Quantity(1, "m", written="1 m").written == "1 m"
    # Stored as given: the unit is not checked against the grammar.
    assert Quantity(1, "not a unit!").unit == "not a unit!"


@pytest.mark.parametrize("args, kwargs, message", [
    (("5", "m"), {}, "argument 'magnitude': expected float, got str"),
    ((None, "m"), {}, "argument 'magnitude': expected float, got NoneType"),
    ((1.0, 2), {}, "argument 'unit': expected str, got int"),
    ((1.0, b"m"), {}, "argument 'unit': expected str, got bytes"),
    ((1.0, "m", 3), {}, "argument 'written': expected str or None, got int"),
    ((1.0,), {}, "Quantity() missing 1 required positional argument: 'unit'"),
    ((), {}, "Quantity() missing 2 required positional arguments: 'magnitude' and 'unit'"),
    ((1.0, "m", None, 4), {}, "Quantity() takes from 2 to 3 positional arguments but 4 were given"),
    ((1.0, "m"), {"magnitude": 2.0}, "Quantity() got multiple values for argument 'magnitude'"),
    ((1.0, "m"), {"scale": 2.0}, "Quantity() got an unexpected keyword argument 'scale'"),
])
def test_constructor_refusals(args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        Quantity(*args, **kwargs)
    assert str(caught.value) == message


def test_host_errors_of_the_magnitude_pass_through():
    with pytest.raises(OverflowError):
        Quantity(10 ** 400, "m")


def test_instances_are_immutable_and_slotless():
    q = Quantity(1.0, "m")
    for name in ("magnitude", "unit", "written"):
        with pytest.raises(AttributeError):
            setattr(q, name, None)
    with pytest.raises(AttributeError):
        q.other = 1
    with pytest.raises(TypeError):
        weakref.ref(q)


def test_class_facts():
    assert Quantity.__module__ == "nilvo"
    assert Quantity.__qualname__ == "Quantity"
    assert Quantity.__bases__ == (object,)
    assert str(inspect.signature(Quantity)) == "(magnitude, unit, written=None)"
    assert Quantity.__doc__ == (
        "A dimensioned value: the magnitude in the engine's SI-base\n"
        "expansion (`unit`, e.g. `m`, `kg*m^2/s^3`), with the authored\n"
        "form kept for display (`written`, e.g. `42 km`) when the source\n"
        "carried one.")
    with pytest.raises(TypeError):
        type("Sub", (Quantity,), {})


@pytest.mark.parametrize("q, text, representation", [
    (Quantity(42000.0, "m", "42 km"), "42 km", 'Quantity(magnitude=42000, unit="m", written="42 km")'),
    (Quantity(1.5, "kg*m^2/s^3"), "1.5 kg*m^2/s^3", 'Quantity(magnitude=1.5, unit="kg*m^2/s^3")'),
    (Quantity(0.1, "m"), "0.1 m", 'Quantity(magnitude=0.1, unit="m")'),
    (Quantity(1e21, "m"), "1000000000000000000000 m", 'Quantity(magnitude=1000000000000000000000, unit="m")'),
    (Quantity(1e-7, "m"), "0.0000001 m", 'Quantity(magnitude=0.0000001, unit="m")'),
    (Quantity(-0.0, "m"), "-0 m", 'Quantity(magnitude=-0, unit="m")'),
    (Quantity(math.nan, "m"), "NaN m", 'Quantity(magnitude=NaN, unit="m")'),
    (Quantity(-math.inf, "B"), "-inf B", 'Quantity(magnitude=-inf, unit="B")'),
    (Quantity(1, 'a"b'), '1 a"b', r'Quantity(magnitude=1, unit="a\"b")'),
    (Quantity(1, "m", "a\\b\t\r\n\0"), "a\\b\t\r\n\0", r'Quantity(magnitude=1, unit="m", written="a\\b\t\r\n\0")'),
    (Quantity(1, "µm\x07\u200b\u2028 x"), "1 µm\x07\u200b\u2028 x",
     r'Quantity(magnitude=1, unit="µm\u{7}\u{200b}\u{2028} x")'),
])
def test_text_forms(q, text, representation):
    assert str(q) == text
    assert repr(q) == representation


def test_equality():
    a = Quantity(1000.0, "m", "1 km")
    assert a == Quantity(1000, "m", "1 km")
    assert not (a != Quantity(1000, "m", "1 km"))
    assert Quantity(0.0, "m") == Quantity(-0.0, "m")
    unequal = [
        (Quantity(math.nan, "m"), Quantity(math.nan, "m")),
        (Quantity(1000.0, "m"), Quantity(1000.0, "m", "1 km")),
        (Quantity(1000.0, "m", "1 km"), Quantity(1000.0, "m", "1000 m")),
        (Quantity(1000.0, "m"), Quantity(1.0, "km")),
        (Quantity(1.0, "m"), Quantity(1.0, "M")),
    ]
    for x, y in unequal:
        assert not (x == y) and x != y, (x, y)
    nan = Quantity(math.nan, "m")
    assert nan != nan and not (nan == nan)


def test_foreign_operands_and_ordering():
    q = Quantity(1.0, "1")
    assert (q == 1.0) is False
    assert (1.0 == q) is False
    assert (q != 1.0) is True
    assert q != "1 1"
    for op in ("<", "<=", ">", ">="):
        with pytest.raises(TypeError):
            eval(f"q {op} q", {"q": q})


def test_unhashable():
    with pytest.raises(TypeError):
        hash(Quantity(1.0, "m"))
    with pytest.raises(TypeError):
        {Quantity(1.0, "m")}


def test_module_exposes_the_class():
    assert nilvo.Quantity is nilvo._nilvo.Quantity
