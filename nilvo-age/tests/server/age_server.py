"""A throwaway PostgreSQL server with the stand-in of the Apache AGE extension,
for the tests of the AGE source: postgres_server.py's server and commands,
with age_stub.c compiled (by cc, with the server headers pg_config names) into
a folder the server's dynamic_library_path reaches, so that LOAD 'age'
succeeds. Before it prints its port it adds the login role "postgres" (the
targets' default user, the same password) and the database "social" holding
the catalogue stand-in (age_catalog.sql) and the graph g (social.sql). One
command more:

  agedb NAME           a new database with the catalogue stand-in in it
"""

from __future__ import annotations

import os
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "nilvo-postgres" / "tests" / "server"))
import postgres_server  # noqa: E402
from postgres_server import answer, serve  # noqa: E402


def server_include_dir(bin_dir: str) -> str | None:
    for pg_config in (os.path.join(bin_dir, "pg_config"), shutil.which("pg_config")):
        if pg_config and os.path.exists(pg_config):
            done = subprocess.run([pg_config, "--includedir-server"], capture_output=True, text=True)
            include = done.stdout.strip()
            if done.returncode == 0 and os.path.exists(os.path.join(include, "postgres.h")):
                return include
    return None


class AgeServer(postgres_server.Server):
    def configure(self) -> str | None:
        include = server_include_dir(self.bin_dir)
        if include is None:
            return "the PostgreSQL server headers (postgresql-server-dev-15) are not installed"
        compiler = shutil.which("cc") or shutil.which("gcc")
        if compiler is None:
            return "no C compiler (cc) to build the AGE stand-in"
        library = os.path.join(self.dir, "lib")
        os.makedirs(library, exist_ok=True)
        built = subprocess.run([compiler, "-shared", "-fPIC", "-O1", "-I", include, "-o",
                                os.path.join(library, "age.so"), str(HERE / "age_stub.c")],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if built.returncode != 0:
            return "cc age_stub.c: " + (built.stderr or built.stdout).strip()
        os.chmod(library, 0o755)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"dynamic_library_path = '$libdir:{library}'\n")
        return None

    def start(self) -> str | None:
        failed = super().start()
        if failed:
            return failed
        return (self.psql("postgres", f"CREATE ROLE postgres LOGIN SUPERUSER PASSWORD '{self.password}'")
                or self.age_database("social")
                or self.psql("social", "", str(HERE / "social.sql")))

    def age_database(self, name: str) -> str | None:
        return (self.psql("postgres", f'CREATE DATABASE "{name}"')
                or self.psql(name, "", str(HERE / "age_catalog.sql")))


def main() -> int:
    reason = postgres_server.no_server_reason()
    if reason:
        answer("0")
        answer(reason)
        return 0
    server = AgeServer(postgres_server.server_bin_dir())
    return serve(server, lambda: server.password,
                 postgres_server.command_handler(server, {"agedb": server.age_database}))


if __name__ == "__main__":
    sys.exit(main())
