"""A loopback stand-in for the object-store services, on 127.0.0.1 only.

Serves S3 ListObjectsV2 pages (path-style: /BUCKET/?list-type=2…, /BUCKET/KEY)
and Azure List Blobs pages (/ACCOUNT/CONTAINER?restype=container&comp=list…,
/ACCOUNT/CONTAINER/NAME) in the services' XML, object bodies and error
statuses, from a scenario posted to /__setup as JSON; /__log answers the
requests seen so far. With credentials in the scenario, every S3 request must
carry an Authorization header that botocore's SigV4 signer, given the same
request as the service would canonicalise it, computes alike; with an Azure
key, every Azure request must carry the SharedKey signature of that key; an
unsigned or wrongly signed request is answered 403.

Run as a program it prints its port on the first line and serves until its
standard input closes.

Scenario:
  {"buckets": {"NAME": {"keys": {"KEY": "BODY" or {"hex": "FF"} or
                                  {"repeat": "x", "times": N}},
                        "page_size": N,
                        "fail": {"LISTING PREFIX or KEY": [STATUS, ...]},
                        "pages": {"LISTING PREFIX": ["<xml>", ...]},
                        "repeat_token": "LISTING PREFIX"}},
   "credentials": {"access_key": ..., "secret_key": ..., "token": ...},
   "azure_key": "BASE64 ACCOUNT KEY",
   "region": "us-east-1"}
Azure buckets are named "ACCOUNT/CONTAINER".
"""

from __future__ import annotations

import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, unquote, urlsplit
from xml.sax.saxutils import escape


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.scenario = {"buckets": {}}
        self.log = []
        self.failures = {}
        self.entries = {}  # (bucket, prefix) -> one level's entries, made once per scenario


STATE = State()


def body_of(value) -> bytes:
    if isinstance(value, str):
        return value.encode("utf-8")
    if "hex" in value:
        return bytes.fromhex(value["hex"])
    return value["repeat"].encode("utf-8") * value["times"]


def length_of(value) -> int:
    if isinstance(value, dict) and "repeat" in value:
        return len(value["repeat"].encode("utf-8")) * value["times"]
    return len(body_of(value))


def entries_under(keys, prefix):
    """(kind, text) in key order: common prefixes and objects one level down."""
    seen = set()
    out = []
    for key in sorted(keys):
        if not key.startswith(prefix):
            continue
        rest = key[len(prefix):]
        if "/" in rest:
            common = prefix + rest[: rest.index("/") + 1]
            if common not in seen:
                seen.add(common)
                out.append(("prefix", common))
        else:
            out.append(("object", key))
    return out


def canonical_url(host, raw_path, raw_query):
    """The request as the service canonicalises it: each part decoded once and
    encoded once, so botocore signs what the service checks."""
    path = quote(unquote(raw_path), safe="/~")
    pairs = []
    for piece in raw_query.split("&"):
        if not piece:
            continue
        name, _, value = piece.partition("=")
        pairs.append(quote(unquote(name), safe="-_.~") + "=" + quote(unquote(value), safe="-_.~"))
    query = "&".join(pairs)
    return f"http://{host}{path}" + (f"?{query}" if query else "")


def signature_ok(handler, credentials, region) -> bool:
    from botocore.auth import S3SigV4Auth
    from botocore.awsrequest import AWSRequest
    from botocore.credentials import Credentials

    given = handler.headers.get("Authorization")
    amz_date = handler.headers.get("x-amz-date")
    if not given or not amz_date:
        return False
    split = urlsplit(handler.path)
    headers = {"host": handler.headers["Host"], "x-amz-date": amz_date,
               "x-amz-content-sha256": handler.headers.get("x-amz-content-sha256", "")}
    if credentials.get("token") is not None:
        headers["x-amz-security-token"] = handler.headers.get("x-amz-security-token", "")
    request = AWSRequest(method="GET", url=canonical_url(headers["host"], split.path, split.query), headers=headers)
    request.context["timestamp"] = amz_date
    auth = S3SigV4Auth(Credentials(credentials["access_key"], credentials["secret_key"], credentials.get("token")),
                       "s3", region)
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    signed = ";".join(sorted(headers))
    expected = (f"AWS4-HMAC-SHA256 Credential={credentials['access_key']}/{auth.credential_scope(request)}, "
                f"SignedHeaders={signed}, Signature={signature}")
    return given == expected


def level(bucket, name, prefix):
    with STATE.lock:
        cached = STATE.entries.get((name, prefix))
    if cached is None:
        cached = entries_under(bucket.get("keys", {}), prefix)
        with STATE.lock:
            STATE.entries[(name, prefix)] = cached
    return cached


def shared_key_ok(handler, account, key) -> bool:
    """Azure SharedKey, recomputed from the request as the service reads it."""
    import base64
    import hashlib
    import hmac

    split = urlsplit(handler.path)
    resource = f"/{account}" + unquote(split.path)
    pairs = sorted((name, unquote(value)) for name, _, value in
                   (piece.partition("=") for piece in split.query.split("&") if piece))
    resource += "".join(f"\n{name}:{value}" for name, value in pairs)
    date = handler.headers.get("x-ms-date", "")
    to_sign = "GET" + "\n" * 12 + f"x-ms-date:{date}\nx-ms-version:{handler.headers.get('x-ms-version', '')}\n" + resource
    mac = hmac.new(base64.b64decode(key), to_sign.encode("utf-8"), hashlib.sha256).digest()
    return handler.headers.get("Authorization") == f"SharedKey {account}:" + base64.b64encode(mac).decode("ascii")


def s3_page(bucket, name, prefix, token):
    entries = level(bucket, name, prefix)
    size = bucket.get("page_size", 1000)
    start = int(token[1:]) if token else 0
    page = entries[start:start + size]
    parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">',
             f"<Name>{escape(name)}</Name><Prefix>{escape(prefix)}</Prefix><Delimiter>/</Delimiter>"]
    for kind, text in page:
        if kind == "prefix":
            parts.append(f"<CommonPrefixes><Prefix>{escape(text)}</Prefix></CommonPrefixes>")
        else:
            length = length_of(bucket["keys"][text])
            parts.append(f"<Contents><Key>{escape(text)}</Key><LastModified>2024-05-01T10:00:00.000Z</LastModified>"
                         f"<Size>{length}</Size><StorageClass>STANDARD</StorageClass></Contents>")
    if start + size < len(entries):
        parts.append(f"<IsTruncated>true</IsTruncated><NextContinuationToken>t{start + size}</NextContinuationToken>")
    elif bucket.get("repeat_token") == prefix:
        parts.append("<IsTruncated>true</IsTruncated><NextContinuationToken>t0</NextContinuationToken>")
    else:
        parts.append("<IsTruncated>false</IsTruncated>")
    parts.append("</ListBucketResult>")
    return "".join(parts)


def azure_page(bucket, name, prefix, marker):
    entries = level(bucket, name, prefix)
    size = bucket.get("page_size", 5000)
    start = int(marker[1:]) if marker else 0
    page = entries[start:start + size]
    parts = ['<?xml version="1.0" encoding="utf-8"?><EnumerationResults ContainerName="c">',
             f"<Prefix>{escape(prefix)}</Prefix><Delimiter>/</Delimiter><Blobs>"]
    for kind, text in page:
        if kind == "prefix":
            parts.append(f"<BlobPrefix><Name>{escape(text)}</Name></BlobPrefix>")
        else:
            length = length_of(bucket["keys"][text])
            parts.append(f"<Blob><Name>{escape(text)}</Name><Properties><Last-Modified>Wed, 01 May 2024 10:00:00 GMT"
                         f"</Last-Modified><Content-Length>{length}</Content-Length></Properties></Blob>")
    parts.append("</Blobs>")
    following = f"m{start + size}" if start + size < len(entries) else ("m0" if bucket.get("repeat_token") == prefix else "")
    parts.append(f"<NextMarker>{following}</NextMarker></EnumerationResults>")
    return "".join(parts)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as two writes; with Nagle's rule the second
    # would wait for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", content_type="application/xml"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def client_request(self, data):
        """The paths the shared HTTP client's own tests use; whether this was one.
        "/__echo" answers the request's method, headers and body (bytes as
        latin-1) as JSON, with one header of its own; "/__status/N?size=K"
        answers status N with a body of K bytes "e" (default 5)."""
        split = urlsplit(self.path)
        if split.path == "/__echo":
            body = json.dumps({"method": self.command, "headers": [[k, v] for k, v in self.headers.items()],
                               "body": data.decode("latin-1")}).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("X-Echo-Reply", "  yes ")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return True
        if split.path.startswith("/__status/"):
            size = int(dict(parse_qsl(split.query)).get("size", "5"))
            self.send(int(split.path[len("/__status/"):]), b"e" * size, "text/plain")
            return True
        return False

    def read_request_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_PUT(self):
        if not self.client_request(self.read_request_body()):
            self.send(404)

    def do_POST(self):
        data = self.read_request_body()
        if self.client_request(data):
            return
        if self.path == "/__setup":
            with STATE.lock:
                STATE.scenario = json.loads(data)
                STATE.log = []
                STATE.failures = {}
                STATE.entries = {}
            self.send(200, b"{}", "application/json")
        else:
            self.send(404)

    def do_GET(self):
        if self.client_request(b""):
            return
        if self.path == "/__log":
            with STATE.lock:
                body = json.dumps(STATE.log).encode("utf-8")
            self.send(200, body, "application/json")
            return
        with STATE.lock:
            scenario = STATE.scenario
        split = urlsplit(self.path)
        query = dict(parse_qsl(split.query, keep_blank_values=True))
        segments = split.path.lstrip("/").split("/", 2)
        azure = "restype" in query or (len(segments) >= 2 and "/".join(segments[:2]) in scenario["buckets"])
        if azure:
            name = "/".join(segments[:2])
            rest = segments[2] if len(segments) > 2 else None
        else:
            name = segments[0]
            rest = split.path.lstrip("/")[len(name) + 1:] if len(split.path.lstrip("/")) > len(name) else ""
        entry = {"path": split.path, "query": split.query, "authorization": self.headers.get("Authorization"),
                 "x-ms-date": self.headers.get("x-ms-date"), "signed": None,
                 "client_port": self.client_address[1]}
        with STATE.lock:
            STATE.log.append(entry)
        bucket = scenario["buckets"].get(name)
        if bucket is None:
            self.send(404, b"<Error><Code>NoSuchBucket</Code></Error>")
            return
        azure_key = scenario.get("azure_key")
        if azure_key and azure:
            entry["signed"] = shared_key_ok(self, name.split("/")[0], azure_key)
            if not entry["signed"]:
                self.send(403, b"<Error><Code>AuthenticationFailed</Code></Error>")
                return
        credentials = scenario.get("credentials")
        if credentials and not azure:
            entry["signed"] = signature_ok(self, credentials, scenario.get("region", "us-east-1"))
            if not entry["signed"]:
                self.send(403, b"<Error><Code>SignatureDoesNotMatch</Code></Error>")
                return
        listing = ("list-type" in query) if not azure else (query.get("comp") == "list")
        subject = query.get("prefix", "") if listing else unquote(rest or "")
        with STATE.lock:
            pending = STATE.failures.setdefault(subject, list(bucket.get("fail", {}).get(subject, [])))
            status = pending.pop(0) if pending else None
        if status is not None:
            self.send(status, b"<Error><Code>InternalError</Code></Error>")
            return
        if listing:
            token = query.get("marker" if azure else "continuation-token")
            pages = bucket.get("pages", {}).get(subject)
            if pages is not None:
                index = int(token[1:]) if token else 0
                body = pages[index]
            elif azure:
                body = azure_page(bucket, name, subject, token)
            else:
                body = s3_page(bucket, name, subject, token)
            self.send(200, body.encode("utf-8"))
            return
        keys = bucket.get("keys", {})
        if subject not in keys:
            self.send(404, b"<Error><Code>NoSuchKey</Code></Error>")
            return
        self.send(200, body_of(keys[subject]), "application/octet-stream")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away with its connection open is no fault.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


def serve():
    server = Server(("127.0.0.1", 0), Handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server


if __name__ == "__main__":
    running = serve()
    print(running.server_address[1], flush=True)
    sys.stdin.read()
    running.shutdown()
