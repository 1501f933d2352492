"""A loopback fake of the Kubernetes API for the Kubernetes source's tests:
the discovery paths, collections and single objects of a small cluster,
written by hand in the documented shapes, served over plain HTTP on
127.0.0.1. It prints its port, then "ready", then answers command lines:

    answer PATH JSON   serve JSON at PATH from now on (the rest of the line)
    fail PATH          answer PATH with 403 and a Status from now on
    log                the paths asked since the last "log", as one JSON list

A path not held answers 404 with a Status, as the API does."""

from __future__ import annotations

import http.server
import json
import pathlib
import sys
import threading

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
import loopback_server  # noqa: E402


def status(code: int, reason: str, message: str) -> dict:
    return {"kind": "Status", "apiVersion": "v1", "metadata": {}, "status": "Failure", "message": message,
            "reason": reason, "code": code}


def resource(name: str, kind: str, namespaced: bool, verbs: list[str] | None = None) -> dict:
    return {"name": name, "singularName": "", "namespaced": namespaced, "kind": kind,
            "verbs": verbs if verbs is not None else ["get", "list", "watch"]}


def meta(name: str, namespace: str | None = None, **extra) -> dict:
    made = {"name": name, "uid": "uid-" + name, "creationTimestamp": "2024-01-02T03:04:05Z"}
    if namespace is not None:
        made["namespace"] = namespace
    made.update(extra)
    return made


def pod(name: str, namespace: str, phase: str, image: str) -> dict:
    return {"kind": "Pod", "apiVersion": "v1",
            "metadata": meta(name, namespace, labels={"app": "web", "name": "shadowed", "tier": "front"},
                             ownerReferences=[{"apiVersion": "apps/v1", "kind": "ReplicaSet", "name": "web-5d9",
                                               "uid": "uid-web-5d9", "controller": True}]),
            "spec": {"nodeName": "n1", "containers": [{"name": "main", "image": image}]},
            "status": {"phase": phase, "restarts": 3, "ratio": 2.5, "big": 18446744073709551615}}


PODS = [pod("web-1", "default", "Running", "nginx:1.25"), pod("web-2", "default", "Pending", "nginx:1.24"),
        pod("web", "default", "Running", "a"), pod("web", "other", "Failed", "b"),
        {"kind": "Pod", "apiVersion": "v1", "metadata": {"namespace": "default"}}]


def namespace(name: str) -> dict:
    return {"kind": "Namespace", "apiVersion": "v1", "metadata": meta(name), "status": {"phase": "Active"}}


def items(kind: str, things: list[dict]) -> dict:
    return {"kind": kind + "List", "apiVersion": "v1", "metadata": {"resourceVersion": "1"}, "items": things}


def cluster() -> dict[str, object]:
    held: dict[str, object] = {
        "/api/v1": {"kind": "APIResourceList", "groupVersion": "v1", "resources": [
            resource("pods", "Pod", True), resource("pods/log", "Pod", True, ["get"]),
            resource("namespaces", "Namespace", False), resource("nodes", "Node", False),
            resource("events", "Event", True), resource("bindings", "Binding", True, ["create"]),
            resource("secrets", "Secret", True, ["get", "List"])]},
        "/apis": {"kind": "APIGroupList", "apiVersion": "v1", "groups": [
            {"name": "apps", "versions": [{"groupVersion": "apps/v1", "version": "v1"}],
             "preferredVersion": {"groupVersion": "apps/v1", "version": "v1"}},
            {"name": "events.k8s.io", "versions": [{"groupVersion": "events.k8s.io/v1", "version": "v1"}],
             "preferredVersion": {"groupVersion": "events.k8s.io/v1", "version": "v1"}},
            {"name": "broken", "versions": []}]},
        "/apis/apps/v1": {"kind": "APIResourceList", "apiVersion": "v1", "groupVersion": "apps/v1", "resources": [
            resource("replicasets", "ReplicaSet", True), resource("deployments", "Deployment", True),
            resource("deployments/status", "Deployment", True, ["get", "list"])]},
        "/apis/events.k8s.io/v1": {"kind": "APIResourceList", "groupVersion": "events.k8s.io/v1", "resources": [
            resource("events", "Event", True)]},
        "/api/v1/pods": items("Pod", PODS),
        "/api/v1/namespaces/default/pods": items("Pod", [p for p in PODS if p["metadata"].get("namespace") == "default"]),
        "/api/v1/namespaces/other/pods": items("Pod", [p for p in PODS if p["metadata"].get("namespace") == "other"]),
        "/api/v1/namespaces": items("Namespace", [namespace("default"), namespace("other"), namespace("a/b")]),
        "/api/v1/namespaces/a%2Fb/pods": items("Pod", []),
        "/api/v1/nodes": items("Node", [{"kind": "Node", "apiVersion": "v1", "metadata": meta("n1")}]),
        "/api/v1/nodes/n1": {"kind": "Node", "apiVersion": "v1", "metadata": meta("n1"),
                             "status": {"nodeInfo": {"kubeletVersion": "v1.29.0"}}},
        "/api/v1/namespaces/default": namespace("default"),
        "/api/v1/events": items("Event", []),
        "/apis/events.k8s.io/v1/events": items("Event", []),
        "/apis/apps/v1/replicasets": items("ReplicaSet", []),
        "/apis/apps/v1/deployments": items("Deployment", []),
        "/apis/apps/v1/namespaces/default/replicasets/web-5d9": {
            "kind": "ReplicaSet", "apiVersion": "apps/v1", "metadata": meta("web-5d9", "default"),
            "spec": {"replicas": 2}},
    }
    for p in PODS:
        if "name" in p["metadata"]:
            held[f"/api/v1/namespaces/{p['metadata']['namespace']}/pods/{p['metadata']['name']}"] = p
    return held


class Api(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self) -> None:
        super().__init__(("127.0.0.1", 0), Handler)
        self.port = self.server_address[1]
        self.held = cluster()
        self.failing: set[str] = set()
        self.asked: list[str] = []
        self.lock = threading.Lock()
        self.thread: threading.Thread | None = None

    def start(self) -> str | None:
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()
        return None

    def stop(self) -> None:
        self.shutdown()
        self.server_close()


class Handler(http.server.BaseHTTPRequestHandler):
    server: Api

    def log_message(self, *args) -> None:
        pass

    def do_GET(self) -> None:  # noqa: N802
        path = self.path.split("?", 1)[0]
        with self.server.lock:
            self.server.asked.append(path)
            failing = path in self.server.failing
            body = self.server.held.get(path)
        if failing:
            code, body = 403, status(403, "Forbidden", f'forbidden: cannot get path "{path}"')
        elif body is None:
            code, body = 404, status(404, "NotFound", "the server could not find the requested resource")
        else:
            code = 200
        data = json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main() -> int:
    api = Api()

    def handle(line: str) -> None:
        words = line.rstrip("\n").split(" ", 2)
        with api.lock:
            if words[0] == "answer" and len(words) == 3:
                api.held[words[1]] = json.loads(words[2])
                api.failing.discard(words[1])
                loopback_server.answer("ok")
            elif words[0] == "fail" and len(words) >= 2:
                api.failing.add(words[1])
                loopback_server.answer("ok")
            elif words[0] == "log":
                loopback_server.answer(json.dumps(api.asked))
                api.asked.clear()
            else:
                loopback_server.answer("unknown command")

    return loopback_server.serve(api, lambda: "ready", handle)


if __name__ == "__main__":
    sys.exit(main())
