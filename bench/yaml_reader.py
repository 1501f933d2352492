"""YAML loads as whole processes: nilvo against PyYAML's C loader and rapidyaml.

Writes a generated document (nested block mappings and sequences, flow
collections, every scalar style: plain, single- and double-quoted with
escapes, literal and folded with chomping, anchors and aliases) of 5, 10 and
20 MB, then times each reader as its own process reading the file (the
interpreter's start and the import included, measured once and shown apart),
median of three runs:

- nilvo: `nilvo.loads(text, "yaml")`, the reader and the document tree;
- a second nilvo, when `--baseline DIR` names a directory holding another
  installed `nilvo` package (for instance the one before a change);
- PyYAML: `yaml.load(text, Loader=yaml.CSafeLoader)`, its libyaml loader;
- rapidyaml: `ryml.parse_in_arena(bytes)`, its tree only (no Python values).

    python3 bench/yaml_reader.py [--baseline DIR] [--sizes 5,10,20]

Nothing here asserts a speed; run it on a quiet machine.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time


def document(size: int) -> str:
    """A deterministic YAML text of at least `size` bytes."""
    parts: list[str] = ["# generated\nversion: 3\nshared: &shared {region: eu, tier: 2, flags: [a, b]}\nitems:\n"]
    total = len(parts[0])
    i = 0
    while total < size:
        chunk = (
            f"- id: {i}\n"
            f"  name: item-{i:07d}\n"
            f"  ratio: {(i % 997) / 7.0!r}\n"
            f"  hex: 0x{i * 4096:x}\n"
            f"  active: {'true' if i % 3 else 'false'}\n"
            f"  none: ~\n"
            f"  single: 'it''s {i} o''clock'\n"
            f"  double: \"caf\\u00e9 {i}\\t\\\"ok\\\"\\n\"\n"
            f"  tags: [t{i % 7}, \"q{i % 11}\", 'c', {i % 100}]\n"
            f"  point: {{x: {i % 640}, y: {i % 480}, label: 'p {i}'}}\n"
            f"  where: *shared\n"
            f"  owner:\n"
            f"    team: team {i % 50}\n"
            f"    members:\n"
            f"    - first: a{i % 13}\n"
            f"      last: b{i % 17}\n"
            f"    - first: c{i % 19}\n"
            f"      last: d{i % 23}\n"
            f"  literal: |\n"
            f"    line one of {i}\n"
            f"      indented more\n"
            f"    line three\n"
            f"  folded: >-\n"
            f"    folded text that goes\n"
            f"    on over lines {i}\n"
            f"\n"
            f"    and a paragraph\n"
            f"  plain: a plain scalar\n"
            f"    over two lines\n"
        )
        parts.append(chunk)
        total += len(chunk)
        i += 1
    return "".join(parts)


PROGRAMS = {
    "nilvo": "import nilvo, sys\nt = open(sys.argv[1], encoding='utf-8').read()\nnilvo.loads(t, 'yaml')\n",
    "PyYAML CSafeLoader": (
        "import yaml, sys\nt = open(sys.argv[1], encoding='utf-8').read()\nyaml.load(t, Loader=yaml.CSafeLoader)\n"
    ),
    "rapidyaml (tree only)": "import ryml, sys\nt = open(sys.argv[1], 'rb').read()\nryml.parse_in_arena(t)\n",
}
IMPORTS = {"nilvo": "import nilvo", "PyYAML CSafeLoader": "import yaml", "rapidyaml (tree only)": "import ryml"}


def run(program: str, path: str, env: dict[str, str]) -> float:
    start = time.perf_counter()
    subprocess.run([sys.executable, "-c", program, path], check=True, env=env)
    return time.perf_counter() - start


def median(program: str, path: str, env: dict[str, str]) -> float:
    return statistics.median(run(program, path, env) for _ in range(3))


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", help="a directory holding another installed nilvo package")
    parser.add_argument("--sizes", default="5,10,20", help="document sizes in MB")
    args = parser.parse_args()
    readers: list[tuple[str, str, dict[str, str]]] = []
    env = dict(os.environ)
    for name, program in PROGRAMS.items():
        readers.append((name, program, env))
    if args.baseline:
        base_env = dict(os.environ, PYTHONPATH=args.baseline)
        readers.insert(1, ("nilvo (baseline)", PROGRAMS["nilvo"], base_env))
    usable = []
    for name, program, e in readers:
        module = IMPORTS.get(name.replace(" (baseline)", ""), "import nilvo")
        done = subprocess.run([sys.executable, "-c", module], env=e, capture_output=True)
        if done.returncode != 0:
            print(f"({name} is not importable; left out)")
            continue
        start_s = statistics.median(run(module, "-", e) for _ in range(3))
        usable.append((name, program, e, start_s))
    sizes = [float(s) for s in args.sizes.split(",")]
    with tempfile.TemporaryDirectory() as directory:
        print(f"{'reader':<24} {'start':>7} " + " ".join(f"{f'{s:g} MB':>16}" for s in sizes))
        table: dict[str, list[float]] = {}
        paths = []
        for s in sizes:
            path = pathlib.Path(directory) / f"doc{s:g}.yaml"
            path.write_text(document(int(s * 1_000_000)), encoding="utf-8")
            paths.append(str(path))
        for name, program, e, start_s in usable:
            table[name] = [median(program, p, e) for p in paths]
            cells = " ".join(f"{t:7.3f} s {sizes[k] / max(t - start_s, 1e-9):5.1f}M/s" for k, t in enumerate(table[name]))
            print(f"{name:<24} {start_s:6.3f}s {cells}")
        if "nilvo" in table:
            for name, times in table.items():
                if name != "nilvo":
                    print(f"{name} / nilvo at {sizes[-1]:g} MB: {times[-1] / table['nilvo'][-1]:.2f}x")
            t = table["nilvo"]
            print("nilvo time per MB over the sizes: " + ", ".join(f"{t[k] / sizes[k]:.4f}" for k in range(len(sizes))))


if __name__ == "__main__":
    main()
