"""A typed use of nilvo: `mypy --strict examples/typed.py` checks it against
the package's stubs, and `python examples/typed.py` prints a short report."""

from pathlib import Path

import nilvo

HERE = Path(__file__).parent


def adults(doc: nilvo.Document, age: int) -> list[str]:
    names: list[str] = []
    for name in doc.values(f"/users/*[::age >= {age}]::name"):
        assert isinstance(name, str)
        names.append(name)
    return names


def report() -> str:
    team = nilvo.load(HERE / "team.json")
    rows, text, html = team.table("/users/* | %(::name; ::city) @| table")
    assert html.startswith('<table class="nilvo-table">')
    size: nilvo.Quantity = nilvo.Quantity(2048, "B")
    lines: list[str] = nilvo.run_file("/team::", HERE / "team.json")
    return "\n".join([*lines, ", ".join(adults(team, 18)), f"{len(rows)} rows", text, str(size)])


if __name__ == "__main__":
    print(report())
