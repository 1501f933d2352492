"""The installed module came from the repaired wheel: the libraries it links are
the wheel's own copies, but those every manylinux system provides."""

import importlib.metadata
import os
import pathlib
import subprocess

import pytest

from nilvo import _nilvo

MODULE = pathlib.Path(_nilvo.__file__).resolve()
BUNDLED = MODULE.parent.parent / "nilvo.libs"

# What the manylinux policies let a wheel take from the system.
SYSTEM = {
    "linux-vdso.so.1", "ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1",
    "libpthread.so.0", "libresolv.so.2", "libutil.so.1", "libnsl.so.1", "libgcc_s.so.1", "libstdc++.so.6",
    "libz.so.1", "libexpat.so.1",
}

# scripts/test sets this where it installs the repaired wheel, so there a
# module installed some other way fails instead of skipping.
EXPECTED = os.environ.get("NILVO_REPAIRED_WHEEL") == "1"

pytestmark = pytest.mark.skipif(not EXPECTED and not BUNDLED.is_dir(),
                                reason="the module was not installed from the repaired wheel")


def linked_libraries(library=MODULE):
    """(soname, resolved path or None) for every library the loader maps for the module (or a helper)."""
    out = subprocess.run(["ldd", str(library)], capture_output=True, text=True, check=True).stdout
    libraries = []
    for line in out.splitlines():
        name, _, rest = line.strip().partition(" => ")
        if rest:
            target = rest.split(" (")[0].strip()
            libraries.append((name, None if target == "not found" else pathlib.Path(target)))
        else:
            libraries.append((name.split(" (")[0].rsplit("/", 1)[-1], None))
    return libraries


def test_every_library_is_bundled_or_a_manylinux_system_library():
    assert BUNDLED.is_dir()
    # The module and the helpers beside it that load the other libraries on first use.
    helpers = sorted((MODULE.parent / "helpers").glob("libnilvo-*.so"))
    assert helpers
    libraries = [each for library in [MODULE, *helpers] for each in linked_libraries(library)]
    strays = [(name, path) for name, path in libraries
              if name not in SYSTEM and (path is None or path.resolve().parent != BUNDLED.resolve())]
    assert not strays
    bundled = {path.name.split("-")[0] for _, path in libraries if path is not None and path.parent.resolve() == BUNDLED.resolve()}
    for library in ("libicuuc", "libre2", "libgumbo", "libstemmer", "libarchive", "libcurl", "libpq"):
        assert library in bundled
    # YAML is read by the module's own reader.
    assert "libyaml" not in bundled


def test_the_wheel_carries_a_manylinux_abi3_tag():
    wheel = importlib.metadata.distribution("nilvo").read_text("WHEEL")
    tags = [line.split(": ", 1)[1] for line in wheel.splitlines() if line.startswith("Tag: ")]
    assert len(tags) == 1
    assert tags[0].startswith("cp310-abi3-manylinux_") and tags[0].endswith("_x86_64")
