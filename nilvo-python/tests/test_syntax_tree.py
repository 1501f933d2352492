"""Source files opened as their syntax trees: the hand-written fixtures of the
syntax-tree package, with Python's own parser as the peer for the Python one."""

import ast
import pathlib
import re
import shutil

import nilvo

DATA = pathlib.Path(__file__).resolve().parents[2] / "nilvo-tree-sitter" / "tests" / "data"


def python_peer(path):
    """(name, line) of every function Python's parser finds, the fixture's one bad line blanked."""
    lines = path.read_text(encoding="utf-8").splitlines()
    kept = ["" if "deliberate syntax error" in line else line for line in lines]
    tree = ast.parse("\n".join(kept) + "\n")
    found = [(node.name, node.lineno) for node in ast.walk(tree) if isinstance(node, ast.FunctionDef)]
    return sorted(found, key=lambda pair: pair[1])


def test_python_functions_agree_with_pythons_own_parser():
    doc = nilvo.open(str(DATA / "sample.py"))
    assert doc.format == "tree-sitter"
    names = doc.values("//function_definition::name")
    lines = doc.values("//function_definition::::start-line")
    peer = python_peer(DATA / "sample.py")
    assert len(peer) == 4
    assert list(zip(names, lines)) == peer
    assert doc.values("//ERROR::::start-line") == [24], "the syntax error stays a node"


def test_rust_functions_start_where_the_file_says():
    text = (DATA / "sample.rs").read_text(encoding="utf-8").splitlines()
    expected = [n for n, line in enumerate(text, 1) if re.match(r"\s*fn \w+\(.*\)", line)]
    doc = nilvo.open(str(DATA / "sample.rs"))
    found = doc.nodes("//function_item")
    assert len(found) == len(expected) == 4
    assert doc.values("//function_item::::start-line") == expected
    assert found == [
        "/impl_item:6/declaration_list:6/function_item:7",
        "/impl_item:6/declaration_list:6/function_item:10",
        "/function_item:16",
        "/function_item:22",
    ]
    assert doc.values("//function_item::name") == ["new", "bump", "main", "helper"]
    assert "Counter::new" in doc.values("//call_expression::function")


def test_a_directory_grafts_its_javascript_file(tmp_path):
    shutil.copy(DATA / "sample.js", tmp_path / "app.js")
    (tmp_path / "notes.txt").write_text("plain\n", encoding="utf-8")
    doc = nilvo.open(str(tmp_path), graft=True)
    # The tree's root is the file's node itself: its children hang right under it.
    assert doc.values("/app.js/class_declaration::name") == ["Greeter"]
    assert doc.values("/app.js/program") == []
    assert doc.values("/app.js//function_declaration::name") == ["shout"]
    assert doc.values("/app.js//ERROR::::start-line") == [19]


def test_other_languages_open_the_same_way(work):
    work("m.c", "int twice(int x) { return 2 * x; }\n")
    work("m.jsx", "const A = () => <b>hi</b>;\n")
    work("M.Py", "def f():\n    pass\n")
    assert nilvo.open("m.c").values("//function_declarator::declarator") == ["twice"]
    assert nilvo.open("m.jsx").values("//jsx_element::::start-line") == [1]
    assert nilvo.open("M.Py").values("//function_definition::name") == ["f"]
