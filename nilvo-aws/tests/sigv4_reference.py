"""Signs requests with botocore's SigV4 signer, for the C++ signer's tests.

Reads a JSON list of requests on standard input and prints one JSON list of
their Authorization values. Each request's path and query are first put in
the canonical form the service builds from a received request (each part
decoded once and encoded once); botocore signs the rest on its own.
"""

import json
import sys
from urllib.parse import quote, unquote, urlsplit

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def canonical_url(url):
    split = urlsplit(url)
    path = quote(unquote(split.path or "/", errors="surrogateescape"), safe="/~", errors="surrogateescape")
    pairs = []
    for piece in split.query.split("&"):
        if piece:
            name, _, value = piece.partition("=")
            pairs.append(quote(unquote(name), safe="-_.~") + "=" + quote(unquote(value), safe="-_.~"))
    return f"{split.scheme}://{split.netloc}{path}" + ("?" + "&".join(pairs) if pairs else "")


def sign(case):
    request = AWSRequest(method=case["method"], url=canonical_url(case["url"]), data=case["body"].encode("utf-8"),
                         headers=dict(case["headers"]))
    request.context["timestamp"] = case["amz_date"]
    auth = S3SigV4Auth(Credentials(case["access"], case["secret"], case.get("token")), case["service"],
                       case["region"])
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    names = ";".join(sorted(name.lower() for name, _ in case["headers"]))
    return (f"AWS4-HMAC-SHA256 Credential={case['access']}/{auth.credential_scope(request)}, "
            f"SignedHeaders={names}, Signature={signature}")


print(json.dumps([sign(case) for case in json.load(sys.stdin)]))
