"""The system libraries that only some sources need (HTTP, LDAP, PostgreSQL,
SQLite, PDF, 7z and RAR, TLS, cryptography, time zones, bzip2/xz/zstd/lz4/snappy,
the HTML, Markdown, YAML, CHM and workbook XML parsers, the stemmers) are not
loaded by `import nilvo`: each group is linked by a helper library
beside the module, opened on the group's first use. Each test runs in a fresh
interpreter, whose mapped files show what was loaded."""

import json
import os
import pathlib
import socket
import sqlite3
import subprocess
import sys
import threading

import pytest

from nilvo import _nilvo
from needs import need_tool

PACKAGE = pathlib.Path(_nilvo.__file__).resolve().parent

# Each group: its library, a first use that needs it (a target where nothing
# listens fails once the client ran), the words of the error when the helper
# cannot be loaded, and the other groups' libraries it brings along.
GROUPS = {
    "http": ("libcurl", "nilvo.open('firebase://127.0.0.1:1/x')", "the HTTP libraries could not be loaded: ",
             {"libldap", "libssl", "libcrypto", "libzstd"}),
    "ldap": ("libldap", "nilvo.open('ldap://127.0.0.1:1/dc=example,dc=org')",
             "the LDAP libraries could not be loaded: ", {"libcrypto"}),
    "postgres": ("libpq", "nilvo.open('postgresql://tester:pw@127.0.0.1:1/shop')",
                 "the PostgreSQL libraries could not be loaded: ", {"libldap", "libssl", "libcrypto"}),
    "archive": ("libarchive", "nilvo.open(SEVEN_Z)", "the 7z and RAR libraries could not be loaded: ",
                {"libzstd"}),
    "pdf": ("libqpdf", "nilvo.open(REPORT).nodes('/*')", "the PDF libraries could not be loaded: ", set()),
    "sqlite": ("libsqlite3", "nilvo.open(DATABASE).nodes('/*')", "the SQLite libraries could not be loaded: ",
               set()),
    # A listener that closes each connection at once: the handshake starts, then fails.
    "tls": ("libssl", "nilvo.open('rediss://127.0.0.1:' + os.environ['CLOSING_PORT'] + '/0')",
            "the TLS libraries could not be loaded: ", {"libcrypto"}),
    # A hashing built-in: the first digest.
    "crypto": ("libcrypto", "nilvo.loads('{\"w\": \"abc\"}', 'json').values('/w:: | sha256')",
               "the cryptography libraries could not be loaded: ", set()),
    # A zstd tar: the first member read through the compression libraries.
    "compression": ("libzstd", "nilvo.open(TAR_ZST).nodes('/*')", "the compression libraries could not be loaded: ",
                    set()),
    # ICU's time zones: the Memgraph source loads them before it connects.
    "zones": ("libicui18n", "nilvo.open('memgraph://127.0.0.1:1')", "the time zone libraries could not be loaded: ",
              set()),
    # The parsers of text formats: the first text read in each.
    "html": ("libgumbo", "nilvo.loads('<p>x</p>', 'html').values('//p')", "the HTML libraries could not be loaded: ",
             set()),
    # Markdown is read as its HTML rendering, so the HTML parser comes along.
    "markdown": ("libcmark-gfm", "nilvo.loads('# x', 'markdown').values('//h1')",
                 "the Markdown libraries could not be loaded: ", {"libgumbo"}),
    "chm": ("libchm", "nilvo.open(HELP_FILE, no_graft=True).nodes('/*')", "the CHM libraries could not be loaded: ",
            set()),
    # A workbook's parts go through expat.
    "expat": ("libexpat", "nilvo.open(BOOK).nodes('/*')", "the XML libraries could not be loaded: ", set()),
    "stemmer": ("libstemmer", "nilvo.loads('{\"w\": \"running\"}', 'json').values('/w:: | stem(en)')",
                "stem: the stemming libraries could not be loaded: ", set()),
}
REPORT = pathlib.Path(__file__).parent / "cases" / "data" / "report.pdf"
HELP_FILE = pathlib.Path(__file__).resolve().parents[2] / "nilvo-archive" / "tests" / "data" / "chm" / "ru.chm"
BOOK = pathlib.Path(__file__).parent / "cases" / "data" / "book.xlsx"

PROGRAM = """
import json, os, sys
sys.path.insert(0, sys.argv[1])
import nilvo
SEVEN_Z = os.environ.get("SEVEN_Z", "")
REPORT = os.environ.get("REPORT", "")
DATABASE = os.environ.get("DATABASE", "")
TAR_ZST = os.environ.get("TAR_ZST", "")
HELP_FILE = os.environ.get("HELP_FILE", "")
BOOK = os.environ.get("BOOK", "")

def mapped():
    with open("/proc/self/maps") as maps:
        return sorted({line.split()[-1].rsplit("/", 1)[-1] for line in maps if "/" in line})

nilvo.loads('{"a": 1}', "json").values("/a")
before = mapped()
try:
    exec(sys.argv[2])
    error = None
except Exception as e:
    error = str(e)
print(json.dumps({"before": before, "after": mapped(), "error": error}))
"""


def run(first_use, package_parent, files):
    done = subprocess.run([sys.executable, "-c", PROGRAM, str(package_parent), first_use], capture_output=True,
                          text=True, env=dict(os.environ, REPORT=str(REPORT), HELP_FILE=str(HELP_FILE), BOOK=str(BOOK),
                                                         **files))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def loaded(names, library):
    return any(name.startswith(library + ".") or name.startswith(library + "-") for name in names)


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """The 7z archive, the zstd tar and the SQLite database the first uses open, written by their tools,
    and the port of a listener that closes each connection."""
    need_tool("7zz", "7zip")
    need_tool("zstd", "zstd")
    folder = tmp_path_factory.mktemp("files")
    (folder / "a").write_text("x")
    subprocess.run(["7zz", "a", "-bso0", "-bsp0", str(folder / "t.7z"), "a"], cwd=folder, check=True)
    subprocess.run(["tar", "--zstd", "-cf", str(folder / "t.tar.zst"), "a"], cwd=folder, check=True)
    with sqlite3.connect(folder / "shop.db") as connection:
        connection.execute("CREATE TABLE customers(id integer PRIMARY KEY, name text)")
    connection.close()
    listener = socket.create_server(("127.0.0.1", 0))

    def close_each():
        while True:
            listener.accept()[0].close()

    threading.Thread(target=close_each, daemon=True).start()
    return {"SEVEN_Z": str(folder / "t.7z"), "TAR_ZST": str(folder / "t.tar.zst"), "DATABASE": str(folder / "shop.db"),
            "CLOSING_PORT": str(listener.getsockname()[1])}


def test_every_group_has_its_helper_beside_the_module():
    for group in GROUPS:
        assert (PACKAGE / "helpers" / f"libnilvo-{group}.so").is_file()


@pytest.mark.parametrize("group", GROUPS)
def test_a_group_is_loaded_on_its_first_use_only(group, files):
    library, first_use, _, along = GROUPS[group]
    seen = run(first_use, PACKAGE.parent, files)
    for other, *_ in GROUPS.values():
        assert not loaded(seen["before"], other), other
    assert loaded(seen["after"], library)
    assert f"libnilvo-{group}.so" in seen["after"]
    # Only the group itself comes with it, and what its library links.
    for other, *_ in GROUPS.values():
        if other != library and other not in along:
            assert not loaded(seen["after"], other), other
    if group in ("archive", "pdf", "sqlite", "crypto", "compression", "html", "markdown", "chm", "expat",
                 "stemmer"):
        assert seen["error"] is None


def without_helper(group, tmp_path):
    """The installed package again under `tmp_path`, without the group's helper."""
    copy = tmp_path / "nilvo"
    (copy / "helpers").mkdir(parents=True)
    for entry in PACKAGE.iterdir():
        if entry.name != "helpers":
            (copy / entry.name).symlink_to(entry)
    for entry in (PACKAGE / "helpers").iterdir():
        if entry.name != f"libnilvo-{group}.so":
            (copy / "helpers" / entry.name).symlink_to(entry)
    bundled = PACKAGE.parent / "nilvo.libs"
    if bundled.is_dir():
        (tmp_path / "nilvo.libs").symlink_to(bundled)
    return tmp_path


@pytest.mark.parametrize("group", GROUPS)
def test_a_missing_helper_is_a_clear_error(group, files, tmp_path):
    library, first_use, words, _ = GROUPS[group]
    seen = run(first_use, without_helper(group, tmp_path), files)
    assert seen["error"] is not None and words in seen["error"], seen["error"]
    assert f"libnilvo-{group}.so" in seen["error"]
    assert not loaded(seen["after"], library)


def test_yaml_is_read_without_any_helper(files):
    # The YAML reader is the module's own: reading and decoding YAML loads no group.
    seen = run("nilvo.loads('{\"w\": \"a: [1, 2]\"}', 'json').values('/w:: | decode(\"yaml\")')",
               PACKAGE.parent, files)
    assert seen["error"] is None, seen
    assert not any(f"libnilvo-{group}.so" in seen["after"] for group in GROUPS), seen["after"]
    assert not loaded(seen["after"], "libyaml")


def test_the_import_leaves_the_interpreters_dlopen_flags_as_they_were():
    # The module is imported with lazy binding; modules imported after it must get the flags they had.
    program = ("import sys, os; sys.setdlopenflags(os.RTLD_NOW | os.RTLD_GLOBAL); import nilvo; "
               "print(sys.getdlopenflags() == os.RTLD_NOW | os.RTLD_GLOBAL)")
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "True"
