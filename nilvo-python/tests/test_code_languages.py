"""C, JavaScript and Rust sources as code models: a small hand-written file
per language, checked by its own compiler or interpreter, and ctags as the
peer for the C definitions."""

import pathlib
import subprocess

import nilvo
from needs import need_tool

MIXED = pathlib.Path(__file__).resolve().parents[2] / "nilvo-code" / "tests" / "data" / "mixed"


def test_the_fixtures_are_valid_programs(tmp_path):
    subprocess.run([need_tool("gcc", "gcc"), "-fsyntax-only", "-Wall", "-Werror", str(MIXED / "list.c")], check=True)
    subprocess.run([need_tool("node", "nodejs"), "--check", str(MIXED / "shapes.js")], check=True)
    rustc = need_tool("rustc", "rustc")
    subprocess.run(
        [rustc, "--edition", "2021", "--crate-type", "lib", "--emit=metadata", "-o", str(tmp_path / "stack.rmeta"),
         str(MIXED / "stack.rs")],
        check=True,
    )


def test_the_directory_lists_the_functions_of_every_language():
    doc = nilvo.open("code:" + str(MIXED))
    functions = "//*<function>"
    named = [
        (lang, name)
        for lang, name, construct in zip(
            doc.values(functions + "::::lang"), doc.values(functions + ":::name"), doc.values(functions + "::::construct")
        )
        if construct == "function"
    ]
    assert sorted(named) == sorted(
        [("c", "dup"), ("c", "twice"), ("c", "main"),
         ("javascript", "area"), ("javascript", "constructor"), ("javascript", "add"), ("javascript", "total"),
         ("python", "main"),
         ("rust", "new"), ("rust", "push"), ("rust", "new"), ("rust", "run"), ("rust", "double")]
    )
    # The one unnamed function expression, passed to map.
    assert doc.values('//*[::::construct = "lambda"]::::lang') == ["javascript"]


def test_rust_signatures_docs_and_qualified_calls():
    text = (MIXED / "stack.rs").read_text(encoding="utf-8")
    doc = nilvo.loads(text, "code-rust")
    assert doc.values("//Stack/new::signature") == ["pub fn new() -> Self"]
    assert doc.values("//Stack/new::doc") == ["Makes an empty stack."]
    assert doc.values('//*<type>[:::name = "Stack"]::doc') == ["A last-in, first-out stack.\nItems are cloned on the way out."]
    assert doc.values("//push::::n-params") == [2]
    # Each qualified call leads only to the constructor of its own impl block.
    assert doc.values('//call[::callee = "Stack::new"]->*::::start-line') == [14]
    assert doc.values('//call[::callee = "Queue::new"]->*::::start-line') == [24]
    assert doc.values('//call[::callee = "println"]::::kind') == ["macro_invocation"]


def test_javascript_names_and_docs():
    doc = nilvo.loads((MIXED / "shapes.js").read_text(encoding="utf-8"), "code-javascript")
    assert doc.values("//Shape::doc") == ["A shape with an area."]
    assert doc.values("//Shape/area::doc") == ["The area; zero for an abstract shape."]
    assert doc.values("//total::doc") == [None]
    assert doc.values("//add::signature") == ["(a, b) =>"]
    assert doc.nodes('//call[::callee = "Point"]->*') == ["/Point"]
    assert sorted(doc.values('//call[::callee = "Map" || ::callee = "Point" || ::callee = "Shape"]::callee')) == [
        "Map", "Point", "Shape"]
    assert doc.values("//*<loop>::::construct") == ["for", "for"]


def test_c_definitions_agree_with_ctags():
    ctags = need_tool("ctags", "universal-ctags")
    listing = subprocess.run(
        [ctags, "-x", "--c-kinds=fs", "--output-format=xref", str(MIXED / "list.c")],
        check=True, capture_output=True, text=True,
    ).stdout
    peer = sorted((fields[0], int(fields[2])) for fields in (line.split() for line in listing.splitlines()))
    doc = nilvo.open("code:" + str(MIXED / "list.c"))
    model = []
    for selector in ('//*<function>', '//*<type>[::::kind = "struct_specifier"]'):
        model += zip(doc.values(selector + ":::name"), doc.values(selector + "::::start-line"))
    assert sorted(model) == peer
    assert doc.values("//point_t/point:::name") == ["point"]
    assert doc.values("//node::doc") == ["A node of a singly linked list.\nThe list owns its nodes."]
    assert doc.values("//node/*:::name") == ["value", "next", "handler"]
    assert doc.values("//main::signature") == ["int main(void)"]
    assert doc.values("//import::::start-line") == [1, 2, 3]
