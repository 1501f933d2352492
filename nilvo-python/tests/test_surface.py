"""The module surface: names and order, classes, signatures, argument matching, errors."""

import inspect
import pathlib

import pytest

import nilvo
from nilvo import _nilvo

NAMES = [
    "__version__", "TABLE_CSS", "closes_with_table", "Document", "Quantity", "loads", "load", "open",
    "mount", "translate", "parse_defs", "highlight", "run", "run_file",
]

FUNCTIONS = [n for n in NAMES if n not in ("__version__", "TABLE_CSS", "Document", "Quantity")]


def test_all_names_the_fourteen_in_order_and_each_exists():
    assert _nilvo.__all__ == NAMES
    assert nilvo.__all__ == NAMES
    for name in NAMES:
        assert getattr(nilvo, name) is getattr(_nilvo, name)


def test_functions_are_builtins_of_the_module():
    for name in FUNCTIONS:
        function = getattr(_nilvo, name)
        assert type(function).__name__ == "builtin_function_or_method"
        assert function.__module__ == "nilvo._nilvo"
        assert function.__self__ is _nilvo
        assert function.__name__ == name


def test_document_cannot_be_instantiated():
    with pytest.raises(TypeError) as caught:
        nilvo.Document()
    assert str(caught.value) == "cannot create 'nilvo.Document' instances"
    assert nilvo.Document.__name__ == "Document"
    assert nilvo.Document.__module__ == "nilvo"
    assert nilvo.Document.__doc__.startswith("A parsed document: parse once with [`loads`] / [`load`], query\n")


@pytest.mark.parametrize("name", ["Document", "Quantity"])
def test_classes_cannot_be_subclassed(name):
    base = getattr(nilvo, name)
    with pytest.raises(TypeError):
        type("Sub", (base,), {})


def test_signatures_come_from_the_first_help_line():
    assert str(inspect.signature(nilvo.open)) == "(path, graft=False, no_graft=False, descend=False)"
    assert str(inspect.signature(nilvo.run)) == "(query, input, format)"
    assert str(inspect.signature(nilvo.load)) == "(path, format=None)"
    for name in FUNCTIONS:
        params = inspect.signature(getattr(nilvo, name)).parameters.values()
        assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params), name


def test_help_lines_follow_the_signature():
    # The interpreter strips "signature\n--\n\n" into __text_signature__.
    assert nilvo.mount.__text_signature__ == "(paths, graft=False, no_graft=False, descend=False)"
    assert nilvo.mount.__doc__.splitlines() == [
        "Mount several sources under one root \u2014 the multi-source",
        "document, so a single query can correlate across them (a YAML",
        "fleet `<=>` a SQLite CMDB). Each source is addressed by its file",
        'stem: `mount(["fleet.yaml", "cmdb.db"])` answers `/fleet/...`',
        "and `/cmdb/...`. A single path just [`open`]s (keeping its typed",
        "rendering). `graft` grafts parseable leaves under directory",
        "mounts; `no_graft` holds every boundary opaque. (`descend` is",
        "the pre-0.24 spelling of `graft`, kept as an alias.)",
    ]
    assert nilvo.open.__doc__.splitlines()[2] == ""
    assert nilvo.open.__doc__.splitlines()[-5:] == [
        "  [`load`] does.",
        "",
        "A scheme prefix chooses what opening does (`serve:COMMAND` runs",
        "its command through the shell): never build `path` from",
        "untrusted data.",
    ]
    # The help names no command-line tool: there is none.
    assert nilvo.translate.__text_signature__ == "(source, lang, notes=False)"
    assert nilvo.translate.__doc__.splitlines()[1:] == [
        'into Nilvo query text (`lang` = "jq" | "xpath" | "sql"). Where',
        "the other language behaves otherwise the translator writes a note",
        '("a missing key ... jq yields null"); `notes=True` returns the',
        "pair (query text, list of notes) instead of the text alone."]
    assert not any("CLI" in getattr(nilvo, f).__doc__ for f in ("run", "open", "translate"))


def _call(name, *args, **kwargs):
    return getattr(nilvo, name)(*args, **kwargs)


MISMATCHES = [
    # (function, positional, keywords, message; None: the text starts with "argument 'NAME': ")
    ("run", ("q", "i"), {}, "run() missing 1 required positional argument: 'format'"),
    ("run", (), {}, "run() missing 3 required positional arguments: 'query', 'input', and 'format'"),
    ("translate", (), {}, "translate() missing 2 required positional arguments: 'source' and 'lang'"),
    ("loads", ("t", "json"), {"extra": 1}, "loads() got an unexpected keyword argument 'extra'"),
    ("loads", ("t",), {"text": "u"}, "loads() got multiple values for argument 'text'"),
    ("run", ("a", "b", "c", "d"), {}, "run() takes 3 positional arguments but 4 were given"),
    ("open", ("p", False, False, False, 1), {}, "open() takes from 1 to 4 positional arguments but 5 were given"),
    ("parse_defs", ("a", "b"), {}, "parse_defs() takes 1 positional arguments but 2 were given"),
    ("open", ("p",), {"graft": 1}, "argument 'graft': "),
    ("open", (pathlib.Path("p"),), {}, "argument 'path': "),
    ("load", (b"p",), {}, "argument 'path': "),
    ("run_file", ("q", b"p"), {}, "argument 'path': "),
    ("mount", ("a.json",), {}, "argument 'paths': "),
    ("mount", (["a.json", 3],), {}, "argument 'paths': "),
    ("load", ("p.json", 5), {}, "argument 'format': "),
    ("closes_with_table", (None,), {}, "argument 'query': "),
]


@pytest.mark.parametrize("name,args,kwargs,message", MISMATCHES)
def test_argument_mismatch(name, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        _call(name, *args, **kwargs)
    if message.endswith(": "):
        assert str(caught.value).startswith(message)
        assert len(str(caught.value)) > len(message)
    else:
        assert str(caught.value) == message


# Calls whose arguments convert reach their bodies: none is a placeholder.
CONVERTING = [
    ("open", ("p",), {"descend": True}, ValueError, "reading p: "),
    ("mount", (("a", "b"),), {"no_graft": False}, ValueError, "reading a: "),
    ("translate", ("if .a then 1 else 2 end", "jq"), {}, ValueError, "unsupported jq construct: the if construct"),
]


@pytest.mark.parametrize("name,args,kwargs,kind,message", CONVERTING)
def test_converted_calls_reach_the_body(name, args, kwargs, kind, message):
    with pytest.raises(kind) as caught:
        _call(name, *args, **kwargs)
    if message.endswith(": "):
        assert str(caught.value).startswith(message)
    else:
        assert str(caught.value) == message
    assert _call("highlight", "/a") == "\x1b[34m/\x1b[0ma"


def test_parse_defs_raises_the_displayed_error_without_position():
    with pytest.raises(ValueError) as caught:
        nilvo.parse_defs(";")
    assert caught.value.args == (
        "parse error: a definitions file holds only 'def' and 'macro' statements; unexpected Semi",)
    assert nilvo.parse_defs("# only\n") is None
    assert nilvo.parse_defs(text="") is None


def test_parse_defs_reads_a_large_file_and_refuses_a_repeated_name_at_its_end():
    text = "".join(f"def &f{i}: /a ; " for i in range(20000))
    assert nilvo.parse_defs(text) is None
    with pytest.raises(ValueError) as caught:
        nilvo.parse_defs(text + "macro &f19999: ^ ;")
    assert caught.value.args == ("parse error: fragment '&f19999' is already defined",)


@pytest.mark.parametrize("query,closes", [
    ("\ud800", False),
    ('/"a\udc80" @| table', True),
    ('/a @| table("\ud83d\ude00")', True),
    ("/a | x\udfff", False),
])
def test_text_services_take_a_str_that_utf8_cannot_hold(query, closes):
    # A lone surrogate reads as U+FFFD, one character for one.
    assert nilvo.closes_with_table(query) is closes
    coloured = nilvo.highlight(query)
    assert "\ufffd" in coloured
    assert not any(0xD800 <= ord(c) <= 0xDFFF for c in coloured)
    assert coloured.count("\ufffd") == sum(0xD800 <= ord(c) <= 0xDFFF for c in query)


@pytest.mark.parametrize("query,closes", [
    ("/a @| table", True),
    ("/a @| pretty", True),
    ('/a @| table("x", "y")', True),
    ('/a @| pretty("x")', True),
    ("/a | table", False),
    ("/a @| tables", False),
    ("/a @| table @| sort", False),
    ("((", False),
    ("", False),
    # Macros and definitions expand before the last stage is read.
    ('def &u: /users/* ; &u | %(::name) @| table', True),
    ('macro &m: = "/users/*" ; &m | %(::name) @| table', True),
])
def test_closes_with_table(query, closes):
    assert nilvo.closes_with_table(query) is closes


# The deepest nest each recursing rule of the parser accepts: the head, the
# opener repeated, the middle, the closer repeated, the tail.
DEEPEST_NESTS = [
    ("= ", "abs(", "1", ")", ""),
    ("= ", "abs(1 + ", "1", ")", ""),
    ("= ", "%(k = ", "1", ")", ""),
    ("= ", "@(", "1", ")", ""),
    ('= "', '${"', "x", '"}', '"'),
    ("/a[", "/b[", "::c", "]", "]"),
    ("/a[", "(/b", "1", ")", "]"),
    ("= ", "(::a ? ", "1", " : 2)", ""),
    ("/a[::b = ", "(", "1", ")", "]"),
    ("= ", "p(", "1", ")", ""),
]


def _outcome(query):
    try:
        return nilvo.run(query, "{}", "json")
    except ValueError as refused:
        return str(refused)


def test_the_deepest_nests_parse_on_a_thread_with_a_256_kib_stack():
    import threading

    too_deep = "query nested more than 64 levels deep"
    queries = []
    for head, opener, middle, closer, tail in DEEPEST_NESTS:
        def nest(n):
            return head + opener * n + middle + closer * n + tail
        depth = 0
        while depth < 100 and too_deep not in _outcome(nest(depth + 1)):
            depth += 1
        assert depth < 100, nest(1)
        queries += [nest(depth), nest(depth + 1)]
    expected = [_outcome(q) for q in queries]
    answers = []
    previous = threading.stack_size(256 * 1024)
    try:
        worker = threading.Thread(target=lambda: answers.extend(_outcome(q) for q in queries))
        worker.start()
        worker.join()
    finally:
        threading.stack_size(previous)
    assert answers == expected
    assert all(too_deep in answer for answer in answers[1::2])
