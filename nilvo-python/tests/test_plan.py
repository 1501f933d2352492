"""Document.plan: the priced plan as a payload; a budget caps the estimators and never refuses."""

import pytest

import nilvo

DOC = '{"users": [{"name": "ann", "age": 31}, {"name": "bob", "age": 17}]}'


@pytest.fixture
def d():
    return nilvo.loads(DOC, "json")


def total_section(payload):
    lines = payload.split("\n")
    start = lines.index("(/plan/estimate)")
    return lines[start : lines.index("()", start) + 1]


def test_a_plan_past_its_budget_is_still_returned(d):
    payload = d.plan("/users/*", budget="nodes=1")
    lines = payload.split("\n")
    assert lines[:5] == [".!tulm", ".!verbatim", "", "# nilvo/plan payload \u2014 engine-emitted.", "(/meta)"]
    assert "contract=nilvo/plan1" in lines
    assert "query=/users/*" in lines
    assert "scope=/users" in lines
    total = total_section(payload)
    assert "!int" in total and "nodes-min=2" in total
    assert "latency=memory" in total and "confidence=bound" in total
    # The estimator stopped at the cap: the total has no upper bound.
    assert not any(line.startswith("nodes-max=") for line in total)


def test_an_unbudgeted_plan_is_exact(d):
    total = total_section(d.plan("/users/*"))
    assert "nodes-min=2" in total and "nodes-max=2" in total
    assert d.plan("/users/*", budget="") == d.plan("/users/*")
    assert d.plan(query="/users/*", budget=None) == d.plan("/users/*")


def test_the_query_stays_on_one_line_and_conjuncts_show(d):
    payload = d.plan('/users/*[::name = "ann"]\n')
    assert 'query=/users/*[::name = "ann"] ' in payload.split("\n")
    assert 'conjunct=::name = "ann" (unknown)' in payload.split("\n")
    assert "conjunct=::age >= 18 (unknown)" in d.plan("/users[::age >= 18]").split("\n")
    # A Float literal keeps its point, so the text reads back as a Float.
    lines = d.plan("/users/*[::age = 2.0]").split("\n")
    assert "conjunct=::age = 2.0 (unknown)" in lines


@pytest.mark.parametrize(
    "query,budget,message",
    [
        ("/users/*", "nodes=", "budget nodes: a count is needed; got ''"),
        ("((", "nodes=", "budget nodes: a count is needed; got ''"),  # the budget is read first
        ("/users/*", "pages=1", "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'pages=1'"),
    ],
)
def test_an_unreadable_budget_raises(d, query, budget, message):
    with pytest.raises(ValueError) as caught:
        d.plan(query, budget=budget)
    assert str(caught.value) == message


def test_an_unparsable_query_raises(d):
    with pytest.raises(ValueError):
        d.plan("((")


def test_a_text_document_measures_its_steps():
    doc = nilvo.loads("a\n\nb\n\nc", "text")
    total = total_section(doc.plan("/paragraph"))
    assert "nodes-min=3" in total and "nodes-max=3" in total
    assert "confidence=exact" in total
    assert "nodes-min=0" in total_section(doc.plan("/section"))
    capped = total_section(doc.plan("//paragraph", budget="nodes=1"))
    assert "nodes-min=2" in capped and "confidence=bound" in capped
    assert not any(line.startswith("nodes-max=") for line in capped)
    with pytest.raises(ValueError) as caught:
        doc.values("/paragraph", budget="nodes=2")
    assert str(caught.value) == "refused: the plan reaches at least 3 nodes; the budget allows 2"
