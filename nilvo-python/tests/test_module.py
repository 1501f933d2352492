"""The module shell: its file, its attributes and the table style sheet."""

import pathlib
import re

import nilvo
from nilvo import _nilvo

# The nine rules of the grid's style sheet: selectors, then declarations.
RULES = [
    ([".nilvo-table"], [
        "border-collapse: collapse", "margin: 0.5em 0", "font-family: var(--nilvo-font, inherit)",
        "font-size: var(--nilvo-table-size, 0.92em)", "line-height: 1.35",
        "color: var(--nilvo-fg, inherit)", "background: var(--nilvo-bg, transparent)"]),
    ([".nilvo-table th", ".nilvo-table td"], [
        "padding: 0.3em 0.75em", "text-align: left", "vertical-align: top", "white-space: pre-wrap",
        "border-bottom: 1px solid var(--nilvo-rule, rgba(128, 128, 128, 0.25))"]),
    ([".nilvo-table thead th"], [
        "font-weight: 600", "border-bottom: 2px solid var(--nilvo-rule-strong, rgba(128, 128, 128, 0.55))"]),
    ([".nilvo-table th.num", ".nilvo-table td.num"], ["text-align: right", "font-variant-numeric: tabular-nums"]),
    ([".nilvo-table tbody tr:nth-child(even)"], ["background: var(--nilvo-zebra, rgba(128, 128, 128, 0.07))"]),
    ([".nilvo-table tbody tr:hover"], ["background: var(--nilvo-hover, rgba(128, 128, 128, 0.16))"]),
    ([".nilvo-table td.null::after"], ['content: "null"', "opacity: 0.45"]),
    ([".nilvo-table td.nested", ".nilvo-table td.time"], [
        "font-family: var(--nilvo-mono, ui-monospace, SFMono-Regular, Menlo, monospace)", "font-size: 0.95em"]),
    ([".nilvo-table caption"], [
        "caption-side: bottom", "padding-top: 0.4em", "text-align: left", "font-size: 0.9em", "opacity: 0.6"]),
]


def expected_rule_text():
    out = []
    for selectors, declarations in RULES:
        out.append(",\n".join(selectors) + " {\n")
        out.extend(f"  {d};\n" for d in declarations)
        out.append("}\n")
    return "".join(out)


def test_extension_is_a_stable_abi_module():
    path = pathlib.Path(_nilvo.__file__)
    assert path.name == "_nilvo.abi3.so"
    assert path.parent.name == "nilvo"
    assert _nilvo.__name__ == "nilvo._nilvo"
    assert _nilvo.__doc__ == ""


def test_attributes_and_their_order():
    assert nilvo.__version__ == "0.38.1"
    assert _nilvo.__all__[:2] == ["__version__", "TABLE_CSS"]
    assert nilvo.__all__ == _nilvo.__all__
    assert nilvo.TABLE_CSS is _nilvo.TABLE_CSS
    namespace = {}
    exec("from nilvo import *", namespace)
    assert namespace["__version__"] == "0.38.1"
    assert namespace["TABLE_CSS"] == _nilvo.TABLE_CSS


def test_table_css_is_a_comment_then_the_nine_rules():
    css = nilvo.TABLE_CSS
    assert css.startswith("/*")
    end = css.index("*/") + 2
    assert css[end] == "\n"
    assert css[end + 1:] == expected_rule_text()
    assert css.endswith("}\n") and not css.endswith("}\n\n")


def test_table_css_names_no_host_or_address():
    comment = nilvo.TABLE_CSS[: nilvo.TABLE_CSS.index("*/")]
    assert "nilvo-table" in comment
    for pattern in (r"https?:", r"www\.", r"\.(com|org|net|io)\b", r"url\(", r"@import", r"\d+\.\d+\.\d+\.\d+"):
        assert not re.search(pattern, nilvo.TABLE_CSS), pattern
