"""The TOML reader against Python's tomllib on one generated 50 MB document.

Writes the document (many tables and arrays of tables, long arrays, long
strings) to a temporary file, then prints for each reader the median of
three reads in MB/s, and the ratio: tomllib.loads against nilvo.loads (the
reader and the document tree built from it), and, when the optimised bench
tree can be built, against the reader alone with its memory (the peak of
what it allocates and the document it leaves, against the text's size) and
one line of 10^4 to 10^6 items, whose time per item stays flat when the
reading is linear.

    python3 bench/toml_reader.py [size in MB]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import pathlib
import statistics
import subprocess
import sys
import tempfile
import time
import tomllib

from bench_build import bench_binary

ROOT = pathlib.Path(__file__).resolve().parent.parent


def document(size: int) -> str:
    """A deterministic TOML text of at least `size` bytes."""
    parts: list[str] = ["title = \"generated\"\nversion = 3\n\n"]
    total = len(parts[0])
    i = 0
    while total < size:
        chunk = [
            f"[[servers]]\n",
            f"name = \"srv-{i:06d}\"\n",
            f"ip = '10.{i % 256}.{(i // 256) % 256}.1'\n",
            f"port = {8000 + i % 1000}\n",
            f"enabled = {'true' if i % 3 else 'false'}\n",
            f"weight = {(i % 997) / 7.0!r}\n",
            f"started = 1979-05-27T07:{i % 60:02d}:00Z\n",
            f"tags = [\"a{i % 7}\", \"b{i % 11}\", \"c\"]\n",
            f"limits = {{ cpu = {i % 64}, mem = 0x{i * 4096:x}, burst.max = 1_000 }}\n",
            f"[servers.owner]\n",
            f"team.name = \"team {i % 50}\"\n",
            f"team.since = 2001-0{1 + i % 9}-1{i % 10}\n",
            f"\n[region.r{i:06d}]\n",
            f"zone = \"z{i % 13}\"\n",
            f"latency = {i % 100}.5e-3\n",
            f"\"quoted key\" = \"caf\\u00e9 {i}\\t\\\"ok\\\"\"\n\n",
        ]
        if i % 40 == 0:
            numbers = ", ".join(str((i * 31 + k) % 100003) for k in range(2000))
            chunk.append(f"[blob.b{i:06d}]\nseries = [{numbers}]\n")
            chunk.append("floats = [" + ", ".join(f"{k}.25" for k in range(500)) + "]\n")
            chunk.append("text = \"" + ("lorem ipsum dolor sit amet \\n " * 120) + "\"\n")
            chunk.append("raw = '''\n" + ("a literal line of text\n" * 80) + "'''\n\n")
        text = "".join(chunk)
        parts.append(text)
        total += len(text)
        i += 1
    return "".join(parts)


def median_seconds(read, text: str) -> float:
    times = []
    for _ in range(3):
        start = time.perf_counter()
        read(text)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def own_binary() -> pathlib.Path | None:
    """The reader's own benchmark, built optimised in build/bench."""
    try:
        return bench_binary("nilvo-toml-bench")
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"(the reader's own benchmark was not built: {e})")
        return None


def main() -> None:
    size_mb = float(sys.argv[1]) if len(sys.argv) > 1 else 50.0
    text = document(int(size_mb * 1_000_000))
    mb = len(text.encode()) / 1e6
    print(f"document: {mb:.1f} MB")
    tomllib_s = median_seconds(tomllib.loads, text)
    print(f"{'tomllib.loads':<28} {tomllib_s:8.3f} s {mb / tomllib_s:9.1f} MB/s")
    try:
        import nilvo
    except ImportError:
        nilvo = None
        print("(nilvo is not importable: install it with `pip install .`)")
    if nilvo is not None:
        nilvo_s = median_seconds(lambda t: nilvo.loads(t, "toml"), text)
        print(f"{'nilvo.loads (with the tree)':<28} {nilvo_s:8.3f} s {mb / nilvo_s:9.1f} MB/s"
              f"   {tomllib_s / nilvo_s:5.1f}x tomllib")
    binary = own_binary()
    if binary is None:
        return
    with tempfile.TemporaryDirectory() as directory:
        path = pathlib.Path(directory) / "bench.toml"
        path.write_text(text, encoding="utf-8")
        out = subprocess.run([str(binary), str(path), f"{tomllib_s:.6f}"], check=True, capture_output=True, text=True)
        print(out.stdout, end="")


if __name__ == "__main__":
    main()
