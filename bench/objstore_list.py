"""The object store over the loopback stand-in of S3: a bucket of 10,000 to
100,000 keys listed in 1,000-key pages (time linear in keys, memory in nodes),
then 1,000 objects fetched over the thread's one kept-alive connection.
Prints figures; never run in CI. Run with the project's venv:
  .venv/bin/python bench/objstore_list.py
"""

import json
import pathlib
import resource
import subprocess
import sys
import time
import urllib.request

import nilvo

SERVER = pathlib.Path(__file__).resolve().parents[1] / "nilvo-objstore" / "tests" / "loopback_server.py"


def main():
    process = subprocess.Popen([sys.executable, str(SERVER)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    endpoint = f"http://127.0.0.1:{int(process.stdout.readline())}"

    def setup(keys):
        data = json.dumps({"buckets": {"b": {"keys": keys, "page_size": 1000}}}).encode("utf-8")
        urllib.request.urlopen(urllib.request.Request(endpoint + "/__setup", data=data, method="POST")).read()

    try:
        for count in (10_000, 50_000, 100_000):
            setup({f"k{i:06d}": "" for i in range(count)})
            before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
            start = time.perf_counter()
            doc = nilvo.open(f"s3://b?anon=&endpoint={endpoint}", no_graft=True)
            listed = len(doc.nodes("/*"))
            seconds = time.perf_counter() - start
            grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
            print(f"objstore_list: {listed:>7} keys, probe and listing ({2 * count // 1000} pages) "
                  f"{seconds:7.3f} s, {seconds / count * 1e6:6.2f} us/key, max RSS +{grown} KiB")
        setup({f"f/o{i:04d}": f"body {i}" for i in range(1000)})
        doc = nilvo.open(f"s3://b?anon=&endpoint={endpoint}", no_graft=True)
        doc.nodes("/f/*")
        seen = len(json.loads(urllib.request.urlopen(endpoint + "/__log").read()))
        start = time.perf_counter()
        texts = doc.values("/f/*::")
        seconds = time.perf_counter() - start
        ports = {entry["client_port"] for entry in json.loads(urllib.request.urlopen(endpoint + "/__log").read())[seen:]}
        print(f"objstore_get: {len(texts)} objects fetched in {seconds:.3f} s, {seconds / len(texts) * 1e3:.2f} ms each, "
              f"over {len(ports)} connection(s)")
    finally:
        process.stdin.close()
        process.wait(timeout=10)


if __name__ == "__main__":
    main()
