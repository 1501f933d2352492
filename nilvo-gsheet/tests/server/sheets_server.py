"""A loopback stand-in for the Sheets REST API v4, on 127.0.0.1 only.

Answers GET /v4/spreadsheets/{id}?fields=sheets.properties.title and
GET /v4/spreadsheets/{id}/values/{title}?valueRenderOption=UNFORMATTED_VALUE
with the shapes of spreadsheets.get and spreadsheets.values.get, from a
scenario read as one JSON line from standard input (each line replaces the
last and is answered "ready" on standard output); /__log answers the requests seen so far
(raw path and query, the Authorization header, the client's port). Any other
path or query is answered 400.

Scenario:
  {"spreadsheets": {"ID": {"titles": ["Sheet1", ...],      # the metadata reply
                           "meta": DOC,                      # or this reply instead
                           "values": {"TITLE": [[...], ...]},  # none: no "values"
                           "generated": {"sheets": N, "rows": N, "columns": N},
                           "replies": {"__meta" or "TITLE": {"status": N} or
                                       {"raw": "TEXT"} or {"doc": DOC}}}},
   "key": "K",        # when given, every request must carry key=K
   "token": "T",      # when given, every request must carry "Bearer T"
   "fail_request": N} # the N-th request (from 1) is answered 500

Run as a program it prints its port on the first line and serves until its
standard input closes.
"""

from __future__ import annotations

import json
import pathlib
import sys
import threading
from urllib.parse import parse_qsl, unquote, urlsplit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import fake_service  # noqa: E402
from loopback_server import QuietHandler  # noqa: E402


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.scenario = {"spreadsheets": {}}
        self.log = []
        self.generated = {}


STATE = State()


def generated_values(generated, index):
    rows = [[f"c{c}" for c in range(generated["columns"])]]
    for r in range(generated["rows"]):
        rows.append([r * generated["columns"] + c if c % 2 == 0 else f"s{index}.{r}.{c}" for c in range(generated["columns"])])
    return json.dumps({"range": f"S{index}", "majorDimension": "ROWS", "values": rows}).encode("utf-8")


class Handler(QuietHandler):
    def refuse(self, status, message):
        body = {"error": {"code": status, "message": message, "status": "PERMISSION_DENIED"}}
        self.send(status, json.dumps(body).encode("utf-8"))

    def do_GET(self):
        if self.path == "/__log":
            with STATE.lock:
                body = json.dumps(STATE.log).encode("utf-8")
            self.send(200, body)
            return
        split = urlsplit(self.path)
        query = parse_qsl(split.query, keep_blank_values=True)
        with STATE.lock:
            scenario = STATE.scenario
            STATE.log.append({"path": split.path, "query": split.query,
                              "authorization": self.headers.get("Authorization"),
                              "client_port": self.client_address[1]})
            count = len(STATE.log)
        if scenario.get("fail_request") == count:
            self.send(500, b'{"error": {"code": 500}}')
            return
        if "key" in scenario and ("key", scenario["key"]) not in query:
            self.refuse(403, "API key not valid")
            return
        if "token" in scenario and self.headers.get("Authorization") != "Bearer " + scenario["token"]:
            self.refuse(403, "The caller does not have permission")
            return
        parts = split.path.split("/")
        if len(parts) < 4 or parts[:3] != ["", "v4", "spreadsheets"]:
            self.send(400)
            return
        sheet = scenario["spreadsheets"].get(parts[3])
        if sheet is None:
            self.refuse(404, "Requested entity was not found.")
            return
        options = [pair for pair in query if pair[0] != "key"]
        if len(parts) == 4 and options == [("fields", "sheets.properties.title")]:
            self.answer(sheet, "__meta", lambda: self.meta_of(sheet))
        elif len(parts) == 6 and parts[4] == "values" and options == [("valueRenderOption", "UNFORMATTED_VALUE")]:
            title = unquote(parts[5])
            self.answer(sheet, title, lambda: self.values_of(sheet, title))
        else:
            self.send(400)

    def answer(self, sheet, subject, body):
        reply = sheet.get("replies", {}).get(subject)
        if reply is None:
            self.send(200, body())
        elif "status" in reply:
            self.refuse(reply["status"], "refused")
        elif "raw" in reply:
            self.send(200, reply["raw"].encode("utf-8"))
        else:
            self.send(200, json.dumps(reply["doc"]).encode("utf-8"))

    @staticmethod
    def meta_of(sheet):
        if "meta" in sheet:
            return json.dumps(sheet["meta"]).encode("utf-8")
        titles = list(sheet.get("titles", []))
        generated = sheet.get("generated")
        if generated:
            titles += [f"S{i}" for i in range(generated["sheets"])]
        return json.dumps({"sheets": [{"properties": {"title": t}} for t in titles]}).encode("utf-8")

    @staticmethod
    def values_of(sheet, title):
        generated = sheet.get("generated")
        if generated and title.startswith("S") and title[1:].isdigit():
            with STATE.lock:
                if title not in STATE.generated:
                    STATE.generated[title] = generated_values(generated, int(title[1:]))
                return STATE.generated[title]
        reply = {"range": f"'{title}'!A1:Z1000", "majorDimension": "ROWS"}
        values = sheet.get("values", {})
        if title in values:
            reply["values"] = values[title]
        return json.dumps(reply).encode("utf-8")


def set_scenario(chosen):
    with STATE.lock:
        STATE.scenario = chosen
        STATE.log = []
        STATE.generated = {}


if __name__ == "__main__":
    fake_service.serve(Handler, fake_service.Log(), set_scenario)
