"""Python sources as code models: the hand-written package of the code-model
package, with Python's own parser as the peer for the definitions."""

import ast
import pathlib

import pytest

import nilvo

PKG = pathlib.Path(__file__).resolve().parents[2] / "nilvo-code" / "tests" / "data" / "pkg"
FILES = ["main.py", "shapes/circle.py", "shapes/__init__.py"]


def count_params(args):
    """Every named child of the parameter list: positional-only, plain, *args, keyword-only, **kw."""
    return len(args.posonlyargs) + len(args.args) + len(args.kwonlyargs) + bool(args.vararg) + bool(args.kwarg)


def peer_functions(path):
    tree = ast.parse(path.read_text(encoding="utf-8"))
    found = [
        (node.name, node.lineno, count_params(node.args))
        for node in ast.walk(tree)
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef))
    ]
    # Decorated definitions: the model's node starts at "def", the peer's line too (3.8+).
    return sorted(found, key=lambda row: row[1])


def peer_docstrings(path):
    tree = ast.parse(path.read_text(encoding="utf-8"))
    return [
        (node.name, ast.get_docstring(node, clean=False))
        for node in ast.walk(tree)
        if isinstance(node, (ast.FunctionDef, ast.ClassDef))
    ]


@pytest.mark.parametrize("name", FILES)
def test_functions_agree_with_pythons_own_parser(name):
    doc = nilvo.open("code:" + str(PKG / name))
    functions = '//*[::::construct = "function"]'
    names = doc.values(functions + ":::name")
    lines = doc.values(functions + "::::start-line")
    params = doc.values(functions + "::::n-params")
    # Named lambdas are functions too; the peer sees them as assignments.
    model = [row for row in zip(names, lines, params) if row[0] != "square"]
    assert model == peer_functions(PKG / name)


# Rows where the cleaning changes the text: the indented and multi-line docstrings lose their indentation.
CLEANED = {
    "run": "Run the program.\n\nEvery argument is a radius.",
    "unit": "Indented more than usual.",
}


@pytest.mark.parametrize("name", ["main.py", "shapes/circle.py"])
def test_docstrings_agree_with_pythons_own_parser(name):
    doc = nilvo.open("code:" + str(PKG / name))
    for definition, peer in peer_docstrings(PKG / name):
        found = doc.values(f'//*<function>[:::name = "{definition}"]::doc') or doc.values(
            f'//*<type>[:::name = "{definition}"]::doc'
        )
        assert found, definition
        assert found[0] == CLEANED.get(definition, peer), definition
    if name == "main.py":
        assert doc.values('//report::doc') == ["Raw \\d docstring."]


def test_the_directory_mounts_every_python_file():
    doc = nilvo.open("code:" + str(PKG))
    assert sorted(doc.values('//*[::::construct = "function"]:::name')) == sorted(
        ["run", "show", "report", "usage", "usage", "square", "area", "describe", "__init__", "unit", "area"]
    )
    assert doc.values("//Shape/describe::signature") == ['def describe(self, prefix="", *rest, **options)']


def test_calls_reach_their_definitions_and_back():
    text = (PKG / "main.py").read_text(encoding="utf-8")
    doc = nilvo.loads(text, "code-python")
    # "->" follows a call to the definitions it names, "<-" a definition back to its calls.
    assert doc.values('//run//call[::callee = "usage"]->definition::::start-line') == [31, 36]
    assert doc.nodes('//run//call[::callee = "usage"]->*') == ["/usage[1]", "/usage[2]"]
    assert doc.values("//report<-*::callee") == ["report"]
    assert doc.nodes("//show<-definition") == ["/run/for/call"]
    assert doc.values("//run<-*") == []
    assert doc.values('//call[::callee = "print"]->*') == []
    circle = nilvo.open("code:" + str(PKG / "shapes" / "circle.py"))
    assert circle.nodes('//call[::callee = "Circle"]->*') == ["/Circle"]
    assert circle.values("//area<-*::callee") == ["self.area"]
    # Both methods named area are reached by the one call through self.
    assert circle.nodes('//call[::callee = "self.area"]->*') == ["/Shape/area", "/Circle/area"]
