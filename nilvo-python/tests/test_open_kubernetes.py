"""open over Kubernetes: the real kubectl against the loopback fake API
server of nilvo-kubernetes/tests/fake_api (two servers, one per context of a
kubeconfig written here), and small fake kubectl scripts for the failures the
real tool words its own way."""

import json
import os
import pathlib

import pytest

import nilvo
from loopback import LoopbackServer
from needs import need_tool

SERVER = "nilvo-kubernetes/tests/fake_api/fake_api.py"


class Api:
    def __init__(self):
        self.server = LoopbackServer(SERVER)
        assert self.server.port > 0, self.server.second_line()
        assert self.server.second_line() == "ready"

    def log(self):
        """The paths asked since the last call; "/version", which some kubectl builds ask on their own, left out."""
        return [p for p in json.loads(self.server.command("log")) if p != "/version"]

    def answer(self, path, record):
        assert self.server.command(f"answer {path} {json.dumps(record)}") == "ok"

    def fail(self, path):
        assert self.server.command(f"fail {path}") == "ok"


@pytest.fixture
def cluster(tmp_path, monkeypatch):
    """Two fake API servers, "a" (the current context) and "b"; returns (a, b)."""
    need_tool("kubectl", "kubernetes-client")
    a, b = Api(), Api()
    config = {
        "apiVersion": "v1", "kind": "Config", "current-context": "ctx-a",
        "clusters": [{"name": n, "cluster": {"server": f"http://127.0.0.1:{s.server.port}"}}
                     for n, s in (("a", a), ("b", b))],
        "users": [{"name": "u", "user": {}}],
        "contexts": [{"name": "ctx-" + n, "context": {"cluster": n, "user": "u"}} for n in ("a", "b")],
    }
    (tmp_path / "kubeconfig").write_text(json.dumps(config))
    monkeypatch.setenv("KUBECONFIG", str(tmp_path / "kubeconfig"))
    monkeypatch.delenv("NILVO_KUBECTL", raising=False)
    yield a, b
    a.server.stop()
    b.server.stop()


DISCOVERY = ["/api/v1", "/apis", "/apis/apps/v1", "/apis/events.k8s.io/v1"]
LABELS = ["/deployments", "/events", "/events.events.k8s.io", "/namespaces", "/nodes", "/pods", "/replicasets"]


def test_a_cluster_mounts_its_resources_objects_and_members(cluster):
    a, b = cluster
    d = nilvo.open("k8s:")
    assert d.format == "kubernetes"
    # Two reads and one per group's preferred version; sub-resources, "List" and unlistable ones dropped.
    assert a.log() == DISCOVERY
    assert b.log() == []
    assert d.nodes("/*") == LABELS
    assert d.nodes("/pods/*") == ["/pods/web-1", "/pods/web-2", "/pods/web", "/pods/web"]
    assert d.values("/pods/web-1/metadata/name::") == ["web-1"]
    assert d.values("/pods/*::phase") == ["Running", "Pending", "Running", "Failed"]
    assert d.values("/pods/web-1/spec/containers/0/image::") == ["nginx:1.25"]
    assert a.log() == ["/api/v1/pods"]
    # Read once: walking again asks nothing.
    assert d.values("/pods/*::phase") == ["Running", "Pending", "Running", "Failed"]
    assert a.log() == []


def test_a_context_reaches_its_own_server(cluster):
    a, b = cluster
    d = nilvo.open("kubernetes:ctx-b")
    assert d.nodes("/*") == LABELS
    assert a.log() == []
    assert b.log() == DISCOVERY


def test_values_properties_traits_and_attributes(cluster):
    d = nilvo.open("k8s:")
    status = "/pods/web-1/status"
    assert d.values(status + "/restarts::") == [3]
    assert d.values(status + "/ratio::") == [2.5]
    assert d.values(status + "/big::") == [18446744073709551615.0]
    assert d.nodes(status + "/*<number>") == [status + "/restarts", status + "/ratio", status + "/big"]
    created = d.values("/pods/web-1/metadata/creationTimestamp::")[0]
    assert created.isoformat() == "2024-01-02T03:04:05+00:00"
    assert d.values("/pods/web-1::created") == [created]
    assert d.values("/pods/web-1::owner") == ["ReplicaSet/web-5d9"]
    assert d.values("/pods/web-1::node") == ["n1"]
    assert d.values("/pods/web-1::namespace") == ["default"]
    # A label is a property unless a fixed name shadows it.
    assert d.values("/pods/web-1::app") == ["web"]
    assert d.values("/pods/web-1::name") == ["web-1"]
    assert d.nodes("/pods/*[::phase = 'Running']") == ["/pods/web-1", "/pods/web"]
    assert d.nodes("/*<resource>") == LABELS
    assert d.nodes("/pods/*<Pod>") == d.nodes("/pods/*")
    assert d.nodes("/pods/web-1/*<map>") == ["/pods/web-1/metadata", "/pods/web-1/spec", "/pods/web-1/status"]
    assert d.values("/pods/web-1::::n-fields") == [5]
    assert d.values("/pods/web-1/spec/containers/0/image::::length") == [10]
    assert d.values("/pods/web-1/spec/containers::::length") == [1]
    assert d.values("/pods/web-1/spec/containers/0::::path") == ["/pods/web-1/spec/containers/0"]


def test_namespaces_list_their_own_objects(cluster):
    a, _ = cluster
    d = nilvo.open("k8s:")
    a.log()
    assert d.values("/namespaces/*::name") == ["default", "other", "a/b"]
    # Members first, then one listing per namespaced resource in label order.
    assert d.nodes("/namespaces/default/*") == [
        "/namespaces/default/kind", "/namespaces/default/apiVersion", "/namespaces/default/metadata",
        "/namespaces/default/status", "/namespaces/default/deployments", "/namespaces/default/events",
        "/namespaces/default/events.events.k8s.io", "/namespaces/default/pods", "/namespaces/default/replicasets"]
    assert d.values("/namespaces/default/pods/*::phase") == ["Running", "Pending", "Running"]
    assert d.values("/namespaces/other/pods/web/spec/containers/0/image::") == ["b"]
    assert a.log() == ["/api/v1/namespaces", "/api/v1/namespaces/default/pods", "/api/v1/namespaces/other/pods"]
    # kubectl decodes "%2F", so a name holding "/" would read another resource: refused unasked.
    with pytest.raises(ValueError) as caught:
        d.nodes("/namespaces/'a/b'/pods/*")
    assert str(caught.value).startswith('refused: kubernetes: metadata.name of a Namespace "a/b" is not a Kubernetes name')
    assert a.log() == []


def test_names_read_from_the_cluster_that_are_paths_are_refused(cluster):
    a, _ = cluster
    a.answer("/api/v1/pods", {"kind": "PodList", "apiVersion": "v1", "items": [
        {"kind": "Pod", "apiVersion": "v1", "metadata": {"name": "p", "namespace": "default", "ownerReferences": [
            {"kind": "ReplicaSet", "name": "../../../api/v1/secrets"}]}, "spec": {"nodeName": "../secrets/x"}}]})
    d = nilvo.open("k8s:")
    assert d.nodes("/pods/*") == ["/pods/p"]
    a.log()
    for query, field in (("/pods/p::owner-->", "metadata.ownerReferences.name"), ("/pods/p::node-->", "spec.nodeName"),
                         ("/pods/p->*", "metadata.ownerReferences.name")):
        with pytest.raises(ValueError) as caught:
            d.nodes(query)
        assert str(caught.value).startswith(f"refused: kubernetes: {field} "), (query, str(caught.value))
    assert a.log() == []


def test_references_are_fetched_once(cluster):
    a, _ = cluster
    d = nilvo.open("k8s:")
    d.nodes("/pods/*")
    a.log()
    assert d.nodes("/pods/web-1::owner-->") == ["/replicasets/web-5d9"]
    assert a.log() == ["/apis/apps/v1/namespaces/default/replicasets/web-5d9"]
    assert d.nodes("/pods/web-2::owner-->") == ["/replicasets/web-5d9"]
    assert d.nodes("/pods/web-1::node-->") == ["/nodes/n1"]
    assert a.log() == ["/api/v1/nodes/n1"]
    assert d.values("/pods/web-1::namespace-->::name") == ["default"]
    assert a.log() == ["/api/v1/namespaces/default"]
    assert d.nodes("/pods/web-1->*") == ["/replicasets/web-5d9", "/nodes/n1"]
    assert a.log() == []


def test_a_failed_listing_stays_empty(cluster):
    a, _ = cluster
    a.fail("/api/v1/nodes")
    d = nilvo.open("k8s:")
    assert d.nodes("/nodes/*") == []
    a.answer("/api/v1/nodes", {"items": [{"metadata": {"name": "n9"}}]})
    assert d.nodes("/nodes/*") == []


def test_a_context_that_reads_as_an_option_is_refused(monkeypatch):
    monkeypatch.setenv("NILVO_KUBECTL", "/nonexistent/kubectl")
    with pytest.raises(ValueError) as failed:
        nilvo.open("k8s:-x")
    assert str(failed.value) == "connecting to Kubernetes: kubernetes target: k8s:-x (expected k8s: or k8s:CONTEXT)"


def fake_kubectl(tmp_path, body):
    script = tmp_path / "kubectl"
    script.write_text("#!/bin/sh\n" + f'printf "%s\\n" "$*" >> "{tmp_path}/args.log"\n' + body)
    script.chmod(0o755)
    return script


@pytest.mark.parametrize("body,message", [
    ('printf "  Unauthorized \\n" >&2\nexit 1\n', "kubectl: get --raw /api/v1: Unauthorized"),
    ("printf '{} x'\n", "kubectl: decoding /api/v1: "),
    ("printf '{}'\n", "kubectl: discovery returned no listable resources"),
])
def test_runner_failures(tmp_path, monkeypatch, body, message):
    monkeypatch.setenv("NILVO_KUBECTL", str(fake_kubectl(tmp_path, body)))
    with pytest.raises(ValueError) as failed:
        nilvo.open("k8s:dev")
    assert str(failed.value).startswith("connecting to Kubernetes: " + message)
    lines = (tmp_path / "args.log").read_text().splitlines()
    assert lines[0] == "--context dev get --raw /api/v1"


def test_a_program_that_cannot_start(monkeypatch):
    monkeypatch.setenv("NILVO_KUBECTL", "")
    with pytest.raises(ValueError) as failed:
        nilvo.open("k8s:")
    assert str(failed.value).startswith("connecting to Kubernetes: kubectl: running : ")
