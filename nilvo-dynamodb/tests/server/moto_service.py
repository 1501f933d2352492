"""A DynamoDB-compatible service on 127.0.0.1 for the tests of the DynamoDB
source: moto's threaded server (PyPI moto[server], in .venv by scripts/venv.sh)
on a free port, seeded through boto3 with three tables: "orders" (key id, a
number), "customers" (key id, a string) and "events" (key user, sort key
seq). Prints the port on the first line and "seeded" on the second (when none
could be started: "0", then the reason); each later line of standard input
is answered "ready". When standard input closes the server is stopped.
"""

from __future__ import annotations

import logging
import os
import pathlib
import sys
from decimal import Decimal

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "nilvo-engine" / "tests" / "source"))
from loopback_server import answer, serve  # noqa: E402

REGION = "us-east-1"


def seed(url: str) -> None:
    import boto3

    db = boto3.resource("dynamodb", endpoint_url=url, region_name=REGION,
                        aws_access_key_id="seed", aws_secret_access_key="seed")

    def table(name, key, key_type, sort=None):
        schema = [{"AttributeName": key, "KeyType": "HASH"}]
        types = [{"AttributeName": key, "AttributeType": key_type}]
        if sort:
            schema.append({"AttributeName": sort, "KeyType": "RANGE"})
            types.append({"AttributeName": sort, "AttributeType": "N"})
        return db.create_table(TableName=name, KeySchema=schema, AttributeDefinitions=types,
                               BillingMode="PAY_PER_REQUEST")

    orders = table("orders", "id", "N")
    for item in (
        {"id": 5, "total": Decimal("12.5"), "customer_id": "c1", "tags": {"gift", "rush"},
         "lines": [{"sku": "a", "qty": 2}, {"sku": "b", "qty": 1}]},
        {"id": 10, "total": 3, "customer_id": "c2", "paid": True},
        {"id": 9, "total": Decimal("-1.25"), "customer_id": "missing", "note": None},
    ):
        orders.put_item(Item=item)
    customers = table("customers", "id", "S")
    customers.put_item(Item={"id": "c1", "name": "Ada", "address": {"city": "Oslo", "zip": "0150"}})
    customers.put_item(Item={"id": "c2", "name": "Bo", "scores": {Decimal(1), Decimal("2.5")}})
    events = table("events", "user", "S", sort="seq")
    for seq, kind in ((2, "login"), (1, "signup")):
        events.put_item(Item={"user": "u1", "seq": seq, "kind": kind})
    events.put_item(Item={"user": "u0", "seq": 1, "kind": "visit"})


class Server:
    def __init__(self) -> None:
        self.port = 0
        self.server = None

    def start(self) -> str | None:
        try:
            from moto.server import ThreadedMotoServer
        except ImportError as error:
            return f"moto is missing ({error}): bash scripts/venv.sh 'moto[server]==5.2.5' boto3==1.44.5"
        os.environ.setdefault("AWS_DEFAULT_REGION", REGION)
        logging.getLogger("werkzeug").setLevel(logging.ERROR)
        # Port 0: the server binds a free port itself; one probed first could be
        # taken before the bind by another test, and the start would then wait for ever.
        self.server = ThreadedMotoServer(ip_address="127.0.0.1", port=0, verbose=False)
        self.server.start()
        self.port = self.server.get_host_and_port()[1]
        try:
            seed(f"http://127.0.0.1:{self.port}")
        except Exception as error:  # noqa: BLE001 - the reason goes to the test
            return f"seeding failed: {error}"
        return None

    def stop(self) -> None:
        if self.server is not None:
            self.server.stop()
            self.server = None


def main() -> int:
    return serve(Server(), lambda: "seeded", lambda line: answer("ready"))


if __name__ == "__main__":
    sys.exit(main())
