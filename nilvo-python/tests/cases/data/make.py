"""Writes the binary files the cases copy ("copy: data/NAME"): a database,
archives and a workbook, small and with fixed times so a rerun gives the
same bytes. Run it from anywhere: python3 make.py"""

import gzip
import io
import pathlib
import sqlite3
import sys
import tarfile
import zipfile

HERE = pathlib.Path(__file__).parent
sys.path.insert(0, str(HERE.parent.parent))
from workbook_files import write_xlsx  # noqa: E402

SHOP = """
PRAGMA page_size = 512;
CREATE TABLE customers(id INTEGER PRIMARY KEY, name, city);
INSERT INTO customers VALUES (1, 'ann', 'Oslo'), (2, 'bob', 'Rome'), (3, 'cid', 'Oslo');
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), total, body);
INSERT INTO orders VALUES (10, 1, 5, '{"title": "x", "tags": ["a", "b"]}'), (11, 1, 7, 'plain'),
                          (12, 2, 9, '<o><t>y</t></o>');
"""

MEMBERS = [
    ("fleet.json", b'{"users": [{"name": "ann"}, {"name": "bob"}]}\n'),
    ("notes/a.txt", b"Anna met Vronsky.\n\nHe left.\n"),
    ("data.csv", b"name,age\nann,31\nbob,42\n"),
]


def write_shop(path):
    path.unlink(missing_ok=True)
    with sqlite3.connect(path) as connection:
        connection.executescript(SHOP)
    connection.close()


def write_zip(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in MEMBERS:
            archive.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)


def write_tar_gz(path):
    plain = io.BytesIO()
    with tarfile.open(fileobj=plain, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in MEMBERS:
            info = tarfile.TarInfo(name)
            info.size, info.mtime = len(data), 0
            tar.addfile(info, io.BytesIO(data))
    path.write_bytes(gzip.compress(plain.getvalue(), mtime=0))


def main():
    write_shop(HERE / "shop.sqlite")
    write_zip(HERE / "shelf.zip")
    write_tar_gz(HERE / "shelf.tar.gz")
    write_xlsx(HERE / "book.xlsx", [("Data", [["name", "age"], ["ann", 31], ["bob", 42]]),
                                    ("Lookup", [["key", "code"], ["bob", 7]])])


if __name__ == "__main__":
    main()
