"""The Kubernetes source against kubectl piped to a JSON tool.

The loopback fake API server of nilvo-kubernetes/tests/fake_api is given P
pods (20,000 by default) at "/api/v1/pods", and reached by the real kubectl
through a kubeconfig written here. Prints the medians of three runs, each in
a fresh process, at P and at P/10:
- listing "/pods/*" with one member each through the source (open included);
- `kubectl get --raw /api/v1/pods` piped to Python's json printing one member
  per item (the peer).

    python3 bench/kubernetes_pods.py [pods]

Runs the nilvo installed in the interpreter (the wheel); nothing here asserts
a speed. Run it on a quiet machine.
"""

from __future__ import annotations

import json
import os
import pathlib
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP / "nilvo-python" / "tests"))
from loopback import LoopbackServer  # noqa: E402
from timing import median_seconds  # noqa: E402

OURS = """
import nilvo
d = nilvo.open("k8s:")
print(len(d.values("/pods/*/metadata/name::")))
"""

PEER = ("kubectl get --raw /api/v1/pods | python3 -c "
        "'import json,sys; [print(i[\"metadata\"][\"name\"]) for i in json.load(sys.stdin)[\"items\"]]' | wc -l")


def pods(count: int) -> dict:
    return {"kind": "PodList", "apiVersion": "v1", "metadata": {}, "items": [
        {"kind": "Pod", "apiVersion": "v1",
         "metadata": {"name": f"p{n:06d}", "namespace": f"ns{n % 20}", "uid": f"u{n}",
                      "creationTimestamp": "2024-01-02T03:04:05Z", "labels": {"app": "web"}},
         "spec": {"nodeName": "n1", "containers": [{"name": "main", "image": "nginx:1.25"}]},
         "status": {"phase": "Running"}} for n in range(count)]}



def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20_000
    server = LoopbackServer("nilvo-kubernetes/tests/fake_api/fake_api.py")
    try:
        with tempfile.TemporaryDirectory() as folder:
            config = pathlib.Path(folder) / "kubeconfig"
            config.write_text(json.dumps({
                "apiVersion": "v1", "kind": "Config", "current-context": "c",
                "clusters": [{"name": "c", "cluster": {"server": f"http://127.0.0.1:{server.port}"}}],
                "users": [{"name": "u", "user": {}}],
                "contexts": [{"name": "c", "context": {"cluster": "c", "user": "u"}}]}))
            env = dict(os.environ, KUBECONFIG=str(config))
            for size in (count // 10, count):
                server.command("answer /api/v1/pods " + json.dumps(pods(size)))
                ours = median_seconds([sys.executable, "-c", OURS], env=env)
                peer = median_seconds(["sh", "-c", PEER], env=env)
                print(f"{size} pods: source {ours:.3f} s, kubectl | json {peer:.3f} s, ratio {ours / peer:.2f}")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
