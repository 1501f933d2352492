"""The README's tour runs: every ```python block is a doctest, run in order from
the repository's top with one namespace, so the page cannot drift from the engine."""

import doctest
import json
import pathlib
import re
import sys
import types

import pytest

import nilvo

TOP = pathlib.Path(__file__).resolve().parents[2]
README = TOP / "README.md"
FENCE = re.compile(r"^```python\n(.*?)^```$", re.S | re.M)


def python_blocks(text):
    """(line number of the block's first line, block text) for each ```python block."""
    return [(text.count("\n", 0, m.start(1)) + 1, m.group(1)) for m in FENCE.finditer(text)]


def jq_xpath_rows(text):
    """The nilvo column of the "coming from jq or XPath" table, pipes unescaped."""
    section = text[text.index("### Coming from jq or XPath"):]
    section = section[: section.index("\n## ")]
    rows = []
    for line in section.splitlines():
        if not line.startswith("| ") or line.startswith("| question"):
            continue
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        rows.append((cells[0], cells[3].strip("`").replace("\\|", "|")))
    return rows


@pytest.fixture
def ipython_display(monkeypatch):
    # IPython is no test dependency: where it is missing, a stand-in keeps the
    # notebook example's call shape checked.
    try:
        import IPython.display  # noqa: F401
    except ImportError:
        package = types.ModuleType("IPython")
        display = types.ModuleType("IPython.display")

        class HTML:
            def __init__(self, data):
                assert isinstance(data, str)
                self.data = data

        display.HTML = HTML
        package.display = display
        monkeypatch.setitem(sys.modules, "IPython", package)
        monkeypatch.setitem(sys.modules, "IPython.display", display)


def test_the_extractor_reads_blocks_and_their_outputs():
    text = "intro\n```python\n>>> 1 + 1\n2\n```\nmore\n```bash\nls\n```\n```python\n>>> print('a\\nb')\na\nb\n```\n"
    blocks = python_blocks(text)
    assert [line for line, _ in blocks] == [3, 11]
    examples = [doctest.DocTestParser().get_examples(block) for _, block in blocks]
    assert [(e.source, e.want) for e in examples[0]] == [("1 + 1\n", "2\n")]
    assert examples[1][0].want == "a\nb\n"


def test_every_readme_example_prints_what_it_shows(monkeypatch, ipython_display):
    monkeypatch.chdir(TOP)
    text = README.read_text(encoding="utf-8")
    blocks = python_blocks(text)
    assert blocks
    # An example outside a python block would never run.
    inside = sum(block.count("\n>>> ") + block.startswith(">>> ") for _, block in blocks)
    assert inside == text.count("\n>>> ")
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.REPORT_NDIFF)
    globs = {"__name__": "readme"}
    report = []
    for line, block in blocks:
        test = parser.get_doctest(block, globs, f"README.md:{line}", str(README), line - 1)
        test.globs = globs  # get_doctest copies them; the tour's names carry on
        assert test.examples, f"README.md:{line}: a python block without an example"
        out = []
        result = runner.run(test, out=out.append, clear_globs=False)
        if result.failed:
            report.append("".join(out))
    assert not report, "\n".join(report)


def test_the_jq_and_xpath_table_runs_its_nilvo_column():
    team = nilvo.load(TOP / "examples" / "team.json")
    rows = jq_xpath_rows(README.read_text(encoding="utf-8"))
    assert rows
    for question, query in rows:
        assert team.values(query), f"{question}: {query} found nothing"


def test_the_data_shown_is_the_data_queried():
    shown = re.search(r"^```json\n(.*?)^```$", README.read_text(encoding="utf-8"), re.S | re.M).group(1)
    assert json.loads(shown) == json.loads((TOP / "examples" / "team.json").read_text(encoding="utf-8"))
