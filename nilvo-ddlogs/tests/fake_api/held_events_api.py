"""The logs search fake (logs_search_api.py) holding two events from its
start, for the end-to-end case files, which send it no commands: e1 at
2024-05-01T10:00:01Z (info, host h2, "request served", tag env:qa, HTTP
200) and e2 four seconds later (error, host h1, "upstream timed out", tags
env:prod and region:eu, HTTP 504, trace id 98765). Same output and
commands as the fake."""

from __future__ import annotations

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import logs_search_api  # noqa: E402

EVENTS = [
    {"id": "e2", "type": "log", "attributes": {
        "timestamp": "2024-05-01T10:00:05Z", "status": "error", "service": "web", "host": "h1",
        "message": "upstream timed out", "tags": ["env:prod", "region:eu"],
        "attributes": {"http": {"status_code": 504, "method": "GET"}, "dd": {"trace_id": 98765}}}},
    {"id": "e1", "type": "log", "attributes": {
        "timestamp": "2024-05-01T10:00:01Z", "status": "info", "service": "web", "host": "h2",
        "message": "request served", "tags": ["env:qa"],
        "attributes": {"http": {"status_code": 200, "method": "GET"}}}},
]

if __name__ == "__main__":
    sys.exit(logs_search_api.main(EVENTS))
