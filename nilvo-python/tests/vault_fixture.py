"""Writes fact vaults as a vault writer lays them out: cells under cella/deposita named
by their BLAKE3 (from b3sum) with a meta file of their size and SHA-256, state and fact
blobs as compact JSON, and the head pinax naming the newest state."""

import hashlib
import json
import subprocess
from pathlib import Path


def blake3_hex(data: bytes) -> str:
    out = subprocess.run(["b3sum", "--no-names"], input=data, capture_output=True, check=True).stdout
    return out.decode().strip()


class Vault:
    def __init__(self, root: Path):
        self.root = Path(root)
        for sub in ("deposita", "pinakes"):
            (self.root / "cella" / sub).mkdir(parents=True, exist_ok=True)

    def put(self, data: bytes) -> str:
        name = blake3_hex(data)
        cell = self.root / "cella" / "deposita" / name
        cell.mkdir(parents=True, exist_ok=True)
        (cell / "bytes").write_bytes(data)
        (cell / "meta").write_bytes(f"size {len(data)}\nsha256 {hashlib.sha256(data).hexdigest()}\n".encode())
        return name

    def fact(self, kind: str, entry: str, body: dict) -> str:
        blob = {"type": "fact", "version": 1, "kind": kind, "entry": entry, "body": body}
        return self.put(json.dumps(blob, separators=(",", ":"), ensure_ascii=False).encode())

    def state(self, previous, facts, created_at_ns: int) -> str:
        blob = {"type": "state", "version": 1, "previous": previous, "added_facts": list(facts),
                "created_at_ns": created_at_ns}
        return self.put(json.dumps(blob, separators=(",", ":")).encode())

    def set_head(self, state: str) -> None:
        (self.root / "cella" / "pinakes" / "head").write_bytes(state.encode())


def entry_id(n: int) -> str:
    """A version-7 entry id whose last group is n."""
    return f"0190a1b2-c3d4-7e5f-8a6b-{n:012x}"


def two_state_vault(root: Path) -> dict:
    """Entries at docs/a.txt (content "hello", text/plain) and docs/b.md over two states."""
    v = Vault(root)
    a, b = entry_id(1), entry_id(2)
    content = v.put(b"hello")
    first = [v.fact("core/path", a, {"path": "docs/a.txt", "linked": True}),
             v.fact("core/blob-ref", a, {"blob": content, "size": 5}),
             v.fact("core/mime", a, {"mime_type": "text/plain"}),
             v.fact("core/fs-metadata", a, {"mtime_ns": 1714521600000000000, "mode": 420,
                                             "source_path": "/src/docs/a.txt"})]
    genesis = v.state(None, first, 1714521600000000000)
    second = [v.fact("core/path", b, {"path": "docs/b.md", "linked": True}),
              v.fact("core/mime", b, {"mime_type": "text/markdown"})]
    head = v.state(genesis, second, 1714608000000000000)
    v.set_head(head)
    return {"vault": v, "genesis": genesis, "head": head, "a": a, "b": b, "content": content}
